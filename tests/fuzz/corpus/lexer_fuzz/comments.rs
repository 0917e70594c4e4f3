//! Inner doc.
/*! Inner block doc. */
/* outer /* nested */ block */
/** Outer block doc */
fn main() { // line comment
    let x = 'a'; let y = 'lifetime_like; let _z: &'static str = "é 变量";
    /// doc on a statement
    loop { break 'outer; }
}
