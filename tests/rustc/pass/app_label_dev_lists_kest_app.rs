//@ manifest-dir: fixtures/manifests/dev_lists_kest_app
//@ extern: kest_app
// "dependencies" is empty and "dev-dependencies" lists kest_app: the trait is
// `kest_app::AppLabel`.
use kest_app::AppLabel;

include!("../fixtures/labels.rs");

fn main() {
    check_labels();
}
