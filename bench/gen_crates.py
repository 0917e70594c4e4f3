"""Writes the crates that bench/expansion_cost compiles.

Each benchmark is a set of items (structs for `Deref`/`DerefMut`, enums for `EnumVariantMeta`,
structs and enums for `AppLabel`, and very large items for the growth with item size), written
in several variants of the same crate:

  bare         the items alone (what every other variant is measured against)
  by_hand      the items and the code the derive writes, written out by hand
  kest         the items with kest's derive
  derive_more  the items with derive_more's `Deref`/`DerefMut`   (struct sets)
  strum        the items with strum's `IntoStaticStr`            (enum sets)
  builtin      the items with rustc's built-in `Clone` and `Debug`
  noop         the items with a proc-macro derive that returns nothing

Each variant is one source file compiled by rustc as a library crate. `Crate.derives` is the
number of derive macro calls in it, by which a variant's extra cost over `bare` is divided.

Also here: the two small crates the variants use besides the peers, a no-op derive crate and a
`kest_app` stand-in that declares the label trait.
"""

from dataclasses import dataclass, field
from typing import Dict, List


@dataclass
class Crate:
    set: str  # the item set, e.g. "structs"
    variant: str  # bare, by_hand, kest, ...
    items: int  # how many items
    derives: int  # derive macro calls in the crate
    source: str
    externs: List[str] = field(default_factory=list)  # crate names to pass with --extern

    @property
    def name(self) -> str:
        return f"{self.set}_{self.items}_{self.variant}"


# The no-op derives: accept the helper attribute the items carry and return nothing.
NOOP_CRATE = """\
use proc_macro::TokenStream;

#[proc_macro_derive(Noop, attributes(deref))]
pub fn noop(_: TokenStream) -> TokenStream {
    TokenStream::new()
}

#[proc_macro_derive(NoopMut, attributes(deref))]
pub fn noop_mut(_: TokenStream) -> TokenStream {
    TokenStream::new()
}
"""

# The label trait as the generated implementations use it.
KEST_APP_CRATE = """\
#![no_std]
extern crate alloc;

pub trait AppLabel {
    fn dyn_clone(&self) -> alloc::boxed::Box<dyn AppLabel>;
}
"""

HEADER = "#![allow(dead_code, unused_imports)]\n"

# ---------------------------------------------------------------------------------------------
# Structs with two fields, in four shapes: named, generic tuple, with a where clause, tuple.
# Each shape: (declaration with `{marker}` before the forwarded field, forwarded field accessor,
# its type, impl generics, type arguments, where clause).

STRUCT_SHAPES = [
    ("pub struct {name} {{ pub a: u8, {marker}pub b: String }}", "b", "String", "", "", ""),
    ("pub struct {name}<T>(pub u8, {marker}pub Vec<T>);", "1", "Vec<T>", "<T>", "<T>", ""),
    (
        "pub struct {name}<T> where T: Clone {{ pub a: Option<T>, {marker}pub b: Vec<T> }}",
        "b",
        "Vec<T>",
        "<T>",
        "<T>",
        " where T: Clone",
    ),
    ("pub struct {name}(pub u32, {marker}pub String);", "1", "String", "", "", ""),
]


def deref_impls(name, field_, ty, impl_generics, type_args, where):
    return (
        f"impl{impl_generics} ::core::ops::Deref for {name}{type_args}{where} {{ type Target = "
        f"{ty}; fn deref(&self) -> &Self::Target {{ &self.{field_} }} }}\n"
        f"impl{impl_generics} ::core::ops::DerefMut for {name}{type_args}{where} {{ fn "
        f"deref_mut(&mut self) -> &mut Self::Target {{ &mut self.{field_} }} }}\n"
    )


def struct_set(n: int, set_name: str = "structs") -> List[Crate]:
    """`n` two-field structs in the four shapes, each variant deriving `Deref` and `DerefMut`."""
    out: Dict[str, List[str]] = {v: [] for v in VARIANTS_STRUCTS}
    for i in range(n):
        decl, field_, ty, ig, ta, wh = STRUCT_SHAPES[i % len(STRUCT_SHAPES)]
        name = f"S{i}"
        plain = decl.format(name=name, marker="")
        marked = decl.format(name=name, marker="#[deref] ")
        out["bare"].append(plain + "\n")
        out["by_hand"].append(plain + "\n" + deref_impls(name, field_, ty, ig, ta, wh))
        out["kest"].append("#[derive(Deref, DerefMut)]\n" + marked + "\n")
        out["derive_more"].append(
            "#[derive(Deref, DerefMut)]\n"
            + decl.format(name=name, marker="#[deref] #[deref_mut] ")
            + "\n"
        )
        out["builtin"].append("#[derive(Clone, Debug)]\n" + plain + "\n")
        out["noop"].append("#[derive(Noop, NoopMut)]\n" + marked + "\n")
    return _crates(set_name, n, out, 2, "Deref, DerefMut")


VARIANTS_STRUCTS = ["bare", "by_hand", "kest", "derive_more", "builtin", "noop"]
VARIANTS_ENUMS = ["bare", "by_hand", "kest", "strum", "builtin", "noop"]
VARIANTS_LABELS = ["bare", "by_hand", "kest"]

USES = {
    "derive_more": "use derive_more::{Deref, DerefMut};\n",
    "strum": "use strum_macros::IntoStaticStr;\n",
    "noop": "use bench_noop::{Noop, NoopMut};\n",
}
EXTERNS = {
    "kest": ["kest_derive"],
    "derive_more": ["derive_more"],
    "strum": ["strum_macros"],
    "noop": ["bench_noop"],
}


def _crates(set_name, n, out, derives_per_item, kest_macros):
    uses = dict(USES, kest=f"use kest_derive::{{{kest_macros}}};\n")
    crates = []
    for variant, items in out.items():
        # Built-in: `Clone` and `Debug`; by hand and bare: none.
        per_item = {"bare": 0, "by_hand": 0, "builtin": 2}.get(variant, derives_per_item)
        source = HEADER + uses.get(variant, "") + "".join(items)
        crates.append(Crate(set_name, variant, n, n * per_item, source, EXTERNS.get(variant, [])))
    return crates


# ---------------------------------------------------------------------------------------------
# Enums of eight variants in unit, tuple and struct form; every fourth one generic.

ENUM_VARIANTS = ["A", "B(u8)", "C { x: u32 }", "D", "E(String, u8)", "F", "G { y: Vec<u8> }", "H"]


def variant_name(v: str) -> str:
    return v.split("(")[0].split("{")[0].strip()


def enum_decl(name: str, variants: List[str], generic: bool) -> str:
    if generic:
        variants = variants[:-1] + ["H(T)"]
        return f"pub enum {name}<T> {{ {', '.join(variants)} }}"
    return f"pub enum {name} {{ {', '.join(variants)} }}"


def enum_meta_by_hand(name: str, variants: List[str], generic: bool) -> str:
    """What kest's `EnumVariantMeta` writes, as source text."""
    if generic:
        variants = variants[:-1] + ["H(T)"]
    g = "<T>" if generic else ""
    arms = " ".join(f"{name}::{variant_name(v)} {{..}} => {k}usize," for k, v in enumerate(variants))
    names = ", ".join(f'"{variant_name(v)}"' for v in variants)
    return (
        f"impl{g} {name}{g} {{ pub fn enum_variant_index(&self) -> usize {{ match self {{ {arms} }} }} "
        f"pub fn enum_variant_name(&self) -> &'static str {{ static variants: &[&str] = &[{names}]; "
        f"let index = self.enum_variant_index(); variants[index] }} }}\n"
    )


def enum_set(n: int, variants: List[str] = ENUM_VARIANTS, set_name: str = "enums") -> List[Crate]:
    """`n` enums, each variant deriving `EnumVariantMeta` (strum: `IntoStaticStr`)."""
    out: Dict[str, List[str]] = {v: [] for v in VARIANTS_ENUMS}
    for i in range(n):
        name = f"E{i}"
        generic = i % 4 == 3
        decl = enum_decl(name, variants, generic)
        out["bare"].append(decl + "\n")
        out["by_hand"].append(decl + "\n" + enum_meta_by_hand(name, variants, generic))
        out["kest"].append("#[derive(EnumVariantMeta)]\n" + decl + "\n")
        out["strum"].append("#[derive(IntoStaticStr)]\n" + decl + "\n")
        out["builtin"].append("#[derive(Clone, Debug)]\n" + decl + "\n")
        out["noop"].append("#[derive(Noop)]\n" + decl + "\n")
    return _crates(set_name, n, out, 1, "EnumVariantMeta")


# ---------------------------------------------------------------------------------------------
# AppLabel: structs and enums that meet the label bounds through built-in derives, which every
# variant (bare included) carries, so that only AppLabel's own cost remains.

LABEL_DERIVES = "#[derive(Clone, PartialEq, Eq, Debug, Hash)]\n"
LABEL_SHAPES = [
    ("pub struct {name};", "", ""),
    ("pub struct {name}(pub u32);", "", ""),
    ("pub enum {name} {{ A, B(u8), C {{ x: u16 }} }}", "", ""),
    ("pub struct {name}<T>(pub T) where T: Copy;", "<T>", " where T: Copy,"),
]


def label_by_hand(name: str, impl_generics: str, where: str) -> str:
    where = (where or " where") + (
        " Self: 'static + ::core::marker::Send + ::core::marker::Sync + ::core::clone::Clone"
        " + ::core::cmp::Eq + ::core::fmt::Debug + ::core::hash::Hash"
    )
    return (
        f"const _: () = {{ extern crate alloc; impl{impl_generics} kest_app::AppLabel for "
        f"{name}{impl_generics}{where} {{ fn dyn_clone(&self) -> alloc::boxed::Box<dyn "
        f"kest_app::AppLabel> {{ alloc::boxed::Box::new(::core::clone::Clone::clone(self)) }} }} }};\n"
    )


def label_set(n: int) -> List[Crate]:
    """`n` items deriving `AppLabel` (the crate's manifest lists `kest_app`)."""
    out: Dict[str, List[str]] = {v: [] for v in VARIANTS_LABELS}
    for i in range(n):
        decl, generics, where = LABEL_SHAPES[i % len(LABEL_SHAPES)]
        name = f"L{i}"
        text = decl.format(name=name)
        if generics:
            # The bounds of the label predicate need `T: 'static + Send + Sync + ...`.
            text = text.replace("where T: Copy", "where T: Copy + 'static + Send + Sync + Eq + "
                                "::core::fmt::Debug + ::core::hash::Hash")
        out["bare"].append(LABEL_DERIVES + text + "\n")
        where_text = ""
        if generics:
            where_text = text[text.index(" where"):].rstrip(";") + ","
        out["by_hand"].append(
            LABEL_DERIVES + text + "\n" + label_by_hand(name, generics, where_text)
        )
        out["kest"].append(LABEL_DERIVES.replace(")]", ", AppLabel)]") + text + "\n")
    crates = []
    for variant, items in out.items():
        source = HEADER + ("use kest_derive::AppLabel;\n" if variant == "kest" else "") + "".join(items)
        externs = ["kest_app"] + (["kest_derive"] if variant == "kest" else [])
        crates.append(
            Crate("labels", variant, n, n if variant == "kest" else 0, source, externs)
        )
    return crates


# ---------------------------------------------------------------------------------------------
# Growth with item size: structs of 200 fields, enums of 500 variants.


def wide_struct_set(n: int, fields: int = 200) -> List[Crate]:
    out: Dict[str, List[str]] = {v: [] for v in ["bare", "kest", "derive_more", "builtin"]}
    types = ["u8", "Vec<T>", "Option<String>", "[u16; 4]", "(u32, i64)"]
    for i in range(n):
        def decl(marker):
            fs = ", ".join(
                f"{marker if k == fields // 2 else ''}pub f{k}: {types[k % len(types)]}"
                for k in range(fields)
            )
            return f"pub struct W{i}<T> {{ {fs} }}"

        out["bare"].append(decl("") + "\n")
        out["kest"].append("#[derive(Deref, DerefMut)]\n" + decl("#[deref] ") + "\n")
        out["derive_more"].append(
            "#[derive(Deref, DerefMut)]\n" + decl("#[deref] #[deref_mut] ") + "\n"
        )
        out["builtin"].append("#[derive(Clone, Debug)]\n" + decl("") + "\n")
    return _crates(f"structs{fields}f", n, out, 2, "Deref, DerefMut")


def wide_enum_set(n: int, variants: int = 500) -> List[Crate]:
    vs = [
        f"V{k}" if k % 3 == 0 else (f"V{k}(u8)" if k % 3 == 1 else f"V{k} {{ x: u32 }}")
        for k in range(variants)
    ]
    crates = enum_set(n, vs, f"enums{variants}v")
    return [c for c in crates if c.variant in ("bare", "kest", "strum", "builtin")]
