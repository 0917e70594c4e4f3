//@ manifest-dir: fixtures/manifests/lists_kest_app
//@ extern: kest_app
//@ manifest-reads: 1
// Forty AppLabel derives in one crate: the compiler process opens the manifest once, and every
// derive after the first takes it from the cache.
use kest_app::AppLabel;
use kest_derive::AppLabel;

macro_rules! labels {
    ($($name:ident)*) => {
        $(
            #[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
            struct $name;
        )*
        const NAMES: &[&str] = &[$(stringify!($name)),*];
        fn labels() -> Vec<Box<dyn AppLabel>> {
            vec![$(Box::new($name)),*]
        }
    };
}

labels!(L00 L01 L02 L03 L04 L05 L06 L07 L08 L09 L10 L11 L12 L13 L14 L15 L16 L17 L18 L19 L20 L21 L22 L23 L24 L25 L26 L27 L28 L29 L30 L31 L32 L33 L34 L35 L36 L37 L38 L39);

fn main() {
    let copies: Vec<String> = labels().iter().map(|l| format!("{:?}", l.dyn_clone())).collect();
    assert_eq!(copies, NAMES);
}
