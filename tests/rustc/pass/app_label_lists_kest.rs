//@ manifest-dir: fixtures/manifests/lists_kest
//@ extern: kest
// "dependencies" lists only kest ("dev-dependencies" is not consulted then): the trait is
// `::kest::app::AppLabel`, and the crate can name kest, not kest_app.
use kest::app::AppLabel;

include!("../fixtures/labels.rs");

fn main() {
    check_labels();
}
