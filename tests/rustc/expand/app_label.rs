//@ manifest-dir: fixtures/manifests/lists_kest
//@ extern: kest
// The implementation as rustc receives it: the trait path that the manifest gives (here through
// the umbrella crate) after `impl` and after `dyn`, the input's where clause with the label
// predicate appended, and `alloc` reached through the block's own `extern crate`.
use kest_derive::AppLabel;

#[derive(AppLabel)]
struct Marker;

#[derive(AppLabel)]
pub struct Wrapper<T: Clone, const N: usize>([T; N])
where
    T: Copy;
