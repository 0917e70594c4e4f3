//@ manifest-dir: fixtures/manifests/lists_kest_app
//@ extern: kest_app
//@ manifest-reads: 1
// A union is refused at its first token: the first attribute (a doc comment counts), else
// `pub`, else `union`. The manifest is read for unions all the same, once, then cached.
use kest_derive::AppLabel;

#[derive(AppLabel)]
union Bare {
    a: u8,
}

#[derive(AppLabel)]
pub union Public {
    a: u8,
}

#[repr(C)]
#[derive(AppLabel)]
#[allow(dead_code)]
pub(crate) union Attributed {
    a: u8,
}

/// Documented.
#[derive(AppLabel)]
pub union Documented {
    a: u8,
}

fn main() {}
