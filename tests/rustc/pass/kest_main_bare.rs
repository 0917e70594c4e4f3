// `#[kest_main]` keeps `main`, which runs as the program's entry point here; the added
// `android_main` exists only for Android targets.
use kest_derive::kest_main;

static mut RAN: bool = false;

#[kest_main]
fn main() {
    unsafe { RAN = true };
    assert!(unsafe { RAN });
    println!("kest_main bare: ok");
}
