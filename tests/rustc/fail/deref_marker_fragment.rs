//@ crate-type: lib
// A marker written through macro_rules is the marker: with arguments it is refused at its `(`,
// as it is when written in place, whether the path (`$p:path`) or the whole attribute
// (`$m:meta`) is the fragment.
#![allow(dead_code)]

macro_rules! marked_path {
    ($p:path) => {
        #[derive(kest_derive::Deref)]
        struct Path(#[$p(x)] u8, u8);
    };
}
marked_path!(deref);

macro_rules! marked_meta {
    ($m:meta) => {
        #[derive(kest_derive::DerefMut)]
        struct Meta(u8, #[$m] u8);
    };
}
marked_meta!(deref(x));
