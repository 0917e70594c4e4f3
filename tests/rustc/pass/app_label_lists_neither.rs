//@ manifest-dir: fixtures/manifests/lists_neither
//@ extern: kest_app
// No dependency table lists kest_app or kest (a renamed dependency, build-time and
// target-specific tables do not count): the trait is `kest_app::AppLabel`.
use kest_app::AppLabel;

include!("../fixtures/labels.rs");

fn main() {
    check_labels();
}
