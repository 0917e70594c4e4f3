//@ manifest-dir: fixtures/manifests/dev_lists_kest
//@ extern: kest
// No "dependencies"; "dev-dependencies" lists kest (as a table of its own): the trait is
// `::kest::app::AppLabel`.
use kest::app::AppLabel;

include!("../fixtures/labels.rs");

fn main() {
    check_labels();
}
