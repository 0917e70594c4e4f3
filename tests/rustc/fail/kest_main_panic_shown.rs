//@ rustc-env: RUSTC_BOOTSTRAP=1
//@ rustc-args: -Zproc-macro-backtrace
// Asked to show panics, the compiler reports the macro's panic as it does any proc macro's: the
// panic hook's report with its message, before the error (quiet without the flag, as in
// kest_main_wrong_name).
use kest_derive::kest_main;

#[kest_main]
fn start() {}

fn main() {}
