#!/usr/bin/env bash
# Writes the rustc cases that are too large to keep as files: items nested deep or long flat.
#
#   deep.sh --list        the names of the cases, one a line
#   deep.sh NAME          the case's source
#   deep.sh NAME plain    a hostile case's item as it is without kest's macros
#
# Two kinds, told apart by a directive that tests/rustc/run reads:
#   accepted_*  depths that rustc itself compiles at its default stack (with `recursion_limit`
#               raised where its type checks need it): run as pass cases, through every macro, with
#               checks of what the expansions generated.
#   hostile_*   (`//@ hostile`) 100,000 levels deep or 100,000 long: compiled up to macro expansion
#               (`--emit=dep-info`) with a larger compiler stack, next to the plain item. Where rustc
#               copes with the plain item, it must cope with kest's expansion too.
set -euo pipefail

# repeat TEXT N: TEXT N times.
repeat() {
  local unit=$1 n=$2 out=
  while ((n > 0)); do
    ((n & 1)) && out+=$unit
    unit+=$unit
    n=$((n >> 1))
  done
  printf '%s' "$out"
}

# nest N OPEN INNER CLOSE: OPEN N times, INNER, CLOSE N times.
nest() {
  repeat "$2" "$1"
  printf '%s' "$3"
  repeat "$4" "$1"
}

# The directives of a hostile case: a stack for rustc deep enough to parse the item, and a
# manifest and the crate it lists for AppLabel (whose paths rustc resolves while it expands).
write_hostile_head() {
  echo '//@ hostile'
  echo '//@ rustc-env: RUST_MIN_STACK=1073741824'
  echo '//@ manifest-dir: fixtures/manifests/lists_kest_app'
  echo '//@ extern: kest_app'
  echo '#![allow(dead_code, unused)]'
}

# hostile CASE_NAME MODE ITEM...: a hostile case of the given items; in plain mode the items lose
# the macro attributes (`#[derive(...)]` and `#[kest_main]` on lines of their own) and the
# helper attribute `#[deref]`.
hostile() {
  local mode=$1
  shift
  write_hostile_head
  local item
  for item in "$@"; do
    if [[ $mode == plain ]]; then
      [[ $item == '#[derive('* || $item == '#[kest_main]' ]] && continue
      item=${item//'#[deref] '/}
      item=${item//'#[deref('/'#[rustfmt::skip('}
    fi
    printf '%s\n' "$item"
  done
}

N=100000
D='#[derive(kest_derive::Deref, kest_derive::DerefMut)]'
E='#[derive(kest_derive::EnumVariantMeta)]'
A='#[derive(kest_derive::AppLabel)]'
M='#[kest_main]'
U='use kest_derive::kest_main;'

# The hostile cases: NAME, then what each writes for mode $1.
hostile_field_option() {
  hostile "$1" "$D" "struct S($(nest $N 'Option<' u8 '>'));" "fn main() {}"
}
hostile_field_tuple() {
  hostile "$1" "$D" "struct S($(nest $N '(' 'u8,' ')'));" "$A" "struct L($(nest $N '(' 'u8,' ')'));" \
    "fn main() {}"
}
hostile_field_references() {
  hostile "$1" "$D" "struct S($(repeat "&'static " $N)u8);" "fn main() {}"
}
# A struct of one field forwards to it whatever its attributes.
hostile_marker_arguments() {
  hostile "$1" "$D" "struct S(#[deref($(nest $N '(' '' ')'))] u8);" "fn main() {}"
}
hostile_where_clause() {
  hostile "$1" "$D" "struct S<T>(T) where T: PartialEq<$(repeat "&'static " $N)u8>;" \
    "$E" "enum E<T> where T: PartialEq<$(repeat "&'static " $N)u8> { A(T) }" \
    "$A" "struct L<T>(T) where T: PartialEq<$(repeat "&'static " $N)u8>;" "fn main() {}"
}
hostile_discriminants() {
  hostile "$1" "$E" "enum E { A = $(nest $N '(' 1 ')'), B = $(repeat '- ' $N)1 }" "fn main() {}"
}
hostile_variant_field() {
  hostile "$1" "$E" "enum E { A($(nest $N 'Option<' u8 '>')) }" \
    "$A" "enum L { A($(nest $N '[' u8 '; 1]')) }" "fn main() {}"
}
hostile_variant_attribute() {
  hostile "$1" "$E" "enum E { #[rustfmt::skip($(nest $N '(' '' ')'))] A }" "fn main() {}"
}
hostile_main_body() {
  hostile "$1" "$U" "$M" "fn main() { let _x = $(nest $N '(' 1 ')'); }"
}
hostile_main_signature() {
  hostile "$1" "$U" "$M" \
    "fn main() -> $(repeat "&'static " $N)() where u8: PartialEq<$(nest $N '(' 'u8,' ')')> {}"
}
hostile_main_attribute() {
  hostile "$1" "$U" "$M" "#[rustfmt::skip($(nest $N '(' '' ')'))]" "fn main() {}"
}
hostile_fields() {
  local fields
  fields=$(for ((i = 0; i < N; i++)); do printf 'f%d: u8, ' "$i"; done)
  hostile "$1" "$D" "struct S { $fields #[deref] last: u8 }" "$A" "struct L { $fields }" \
    "fn main() {}"
}
hostile_variants() {
  local variants
  variants=$(for ((i = 0; i < N; i++)); do printf 'V%d, ' "$i"; done)
  hostile "$1" "$E" "enum E { $variants }" "$A" "enum L { $variants }" "fn main() {}"
}
hostile_statements() {
  hostile "$1" "$U" "$M" "fn main() { $(for ((i = 0; i < N; i++)); do printf 'let _v%d = %d; ' "$i" "$i"; done) }"
}

# accepted TYPE VALUE: every macro on a type nested as deep as rustc compiles it, and checks.
# VALUE is an expression of the type, or empty where none can be written (rustc's own parser
# overflows its stack on expressions nested thousands deep). The depths are about the deepest at
# which rustc checks all the impls (its checks of a label impl's bounds overflow its stack on
# references some 1500 deep and slices some 700 deep, whether kest or a hand writes the impl).
accepted() {
  local ty=$1 value=$2
  cat <<EOF
//@ manifest-dir: fixtures/manifests/lists_kest_app
//@ extern: kest_app
#![recursion_limit = "8192"]
#![allow(dead_code)]
use kest_app::AppLabel;
use kest_derive::{kest_main, AppLabel, Deref, DerefMut, EnumVariantMeta};

type T = $ty;

#[derive(Deref, DerefMut)]
struct S(T);
#[derive(Deref)]
struct W<U>(U)
where
    U: PartialEq<T>;
#[derive(EnumVariantMeta)]
enum E {
    A(T),
    B,
}
#[derive(AppLabel, Clone, PartialEq, Eq, Debug, Hash)]
enum L {
    A(T),
    B,
}
mod entry {
    #[kest_derive::kest_main]
    pub fn main(x: super::T) -> super::T {
        x
    }
}

fn main() {
    // The derives forward to the field and name the variants.
    fn check(s: &mut S) -> (*const T, *const T) {
        (&**s as *const T, &mut **s as *const T)
    }
    assert_eq!(E::B.enum_variant_index(), 1);
    assert_eq!(format!("{:?}", L::B.dyn_clone()), "B");
    let _ = (check, entry::main as fn(T) -> T);
EOF
  if [[ -n $value ]]; then
    cat <<EOF
    let mut s = S($value);
    let (a, b) = check(&mut s);
    assert_eq!(a, b);
    assert_eq!(E::A($value).enum_variant_name(), "A");
    let _ = entry::main($value);
EOF
  fi
  echo '}'
}

accepted_option() { accepted "$(nest 2000 'Option<' u8 '>')" None; }
# Tuples of `u8` all zero are a value of the type.
accepted_tuple() { accepted "$(nest 3000 '(' 'u8,' ')')" 'unsafe { std::mem::zeroed::<T>() }'; }
accepted_references() { accepted "$(repeat "&'static " 1000)u8" ''; }
accepted_slices() { accepted "$(nest 400 "&'static [" u8 ']')" ''; }
accepted_fn_pointers() { accepted "$(repeat 'fn() -> ' 2000)u8" ''; }

cases() {
  declare -F | sed -n -e 's/^declare -f \(accepted_[a-z_]*\)$/\1/p' -e 's/^declare -f \(hostile_[a-z_]*\)$/\1/p'
}

case ${1-} in
  --list) cases ;;
  accepted_* | hostile_*)
    if ! cases | grep -qx -- "$1"; then
      echo "deep.sh: no case $1" >&2
      exit 2
    fi
    if [[ $1 == hostile_* ]]; then "$1" "${2-kest}"; else "$1"; fi
    ;;
  *)
    echo "usage: deep.sh --list | NAME [plain]" >&2
    exit 2
    ;;
esac
