//@ manifest-dir: fixtures/manifests/lists_kest_app
//@ extern: kest_app
// "dependencies" lists kest_app (and kest): the trait is `kest_app::AppLabel`, and the crate
// can name kest_app, not kest.
use kest_app::AppLabel;

include!("../fixtures/labels.rs");

fn main() {
    check_labels();
}
