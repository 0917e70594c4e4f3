macro_rules! m { ($($t:tt)*) => { $($t)* }; }
fn f() { a <<= b >>= c; x..=y; p->q => r; ::a::b; &&a || !b; x ^= !0; #[a] #![b] @ ? ~ $ }
