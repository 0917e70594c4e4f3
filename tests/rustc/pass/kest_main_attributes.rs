// Arguments to the attribute are ignored; the function's own attributes, visibility and inner
// attributes are written back as they were.
#![deny(unused_mut)]

/// The entry point.
#[kest_derive::kest_main(any tokens = "at all", 1 + 2)]
#[inline(never)]
#[cfg_attr(all(), allow(unused_variables))]
pub fn main() {
    #![allow(unused_mut)]
    let mut unused = 0;
    let total: u32 = [1, 2, 3].iter().sum();
    assert_eq!(total, 6);
    println!("kest_main attributes: ok");
}
