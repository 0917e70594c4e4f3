//@ manifest-dir: fixtures/manifests/toml_1_1
//@ extern: kest
// The manifest uses TOML 1.1 as Cargo reads it (a multi-line inline table with a trailing comma,
// `\e` and `\xHH` escapes, a time without seconds) and a line-ending backslash before a
// non-ASCII character: it parses, and lists only kest.
use kest::app::AppLabel;

include!("../fixtures/labels.rs");

fn main() {
    check_labels();
}
