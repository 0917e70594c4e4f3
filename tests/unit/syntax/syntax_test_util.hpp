/*
 * Turns parser results into comparable values for table tests. with_fragments prepares input by
 * putting fragments into a token stream as macro_rules would. same_tokens and same_tree call each
 * other to compare two streams, spans included. The two summary overloads build one line of text
 * from a derive target or a function item by way of the smaller text helpers, which put ` ; `
 * between list elements so that the split the parser made stays visible next to commas inside an
 * element.
 */
#pragma once
// Helpers for the syntax tests: exact token comparison (spans of groups included) and a short
// text of what a parse found, so that a table can check structure and round trip together.

#include <string>
#include <variant>
#include <vector>

#include "syntax/ast.hpp"

namespace kest::syntax::testing {

// Declared ahead because same_tree calls it for the contents of a group, while its body needs
// same_tree.
inline bool same_tokens(const TokenStream& a, const TokenStream& b);

// Fragments from macro_rules arrive in invisible delimiters: `__N` in the source stands for the
// N-th fragment wrapped in a None group.
inline TokenStream with_fragments(const TokenStream& in,
                                  const std::vector<TokenStream>& fragments) {
  TokenStream out;
  for (const TokenTree& t : in) {
    // Takes any identifier that begins with `__` as a placeholder: `__1` gives stoul "1" and so
    // fragments.at(1). A name with no number after the underscores, or a number with no fragment,
    // throws.
    if (const Ident* i = t.ident(); i && i->name().rfind("__", 0) == 0) {
      out.push(Group(Delimiter::None, fragments.at(std::stoul(i->name().substr(2)))));
    } else if (const Group* g = t.group()) {
      // Rebuilds the group with its own three spans, so nothing but the placeholders inside
      // changes.
      out.push(Group(g->delimiter(), with_fragments(g->stream(), fragments), g->span(),
                     g->span_open(), g->span_close()));
    } else {
      out.push(t);
    }
  }
  return out;
}

inline bool same_tree(const TokenTree& a, const TokenTree& b) {
  // Equal variant indexes are what lets the code below read b through the accessor that matched a.
  if (a.variant().index() != b.variant().index() || a.span() != b.span()) return false;
  if (const Group* g = a.group()) {
    const Group* h = b.group();
    return g->delimiter() == h->delimiter() && g->span_open() == h->span_open() &&
           g->span_close() == h->span_close() && same_tokens(g->stream(), h->stream());
  }
  if (const Ident* i = a.ident()) {
    return i->name() == b.ident()->name() && i->is_raw() == b.ident()->is_raw();
  }
  if (const Punct* p = a.punct()) {
    return p->as_char() == b.punct()->as_char() && p->spacing() == b.punct()->spacing();
  }
  return a.literal()->text() == b.literal()->text();
}

inline bool same_tokens(const TokenStream& a, const TokenStream& b) {
  // Lengths are compared first so that b[i] stays in range.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_tree(a[i], b[i])) return false;
  }
  return true;
}

template <class Node>
std::string text(const Node& node) {
  TokenStream t;
  node.to_tokens(t);
  return t.to_string();
}

inline std::string attrs_text(const std::vector<Attribute>& attrs) {
  std::string s;
  for (const Attribute& a : attrs) s += text(a) + " ";
  return s;
}

// `'a: 'b`, `T: Bound = Default`, `const N: usize = 3`, with attributes in front.
inline std::string param_text(const GenericParam& param) {
  if (const auto* l = std::get_if<LifetimeParam>(&param.param)) {
    // Tests the colon and not the bounds, so `'a:` with an empty list reads differently from plain
    // `'a`.
    return attrs_text(l->attrs) + text(l->lifetime) +
           (l->colon ? ": " + l->bounds.to_string() : "");
  }
  if (const auto* t = std::get_if<TypeParam>(&param.param)) {
    return attrs_text(t->attrs) + t->ident.to_string() +
           (t->colon ? ": " + t->bounds.to_string() : "") +
           (t->eq ? " = " + t->default_type.to_string() : "");
  }
  const auto& c = std::get<ConstParam>(param.param);
  return attrs_text(c.attrs) + "const " + c.ident.to_string() + ": " + c.ty.tokens.to_string() +
         (c.eq ? " = " + c.default_value.to_string() : "");
}

inline std::string where_text(const Generics& g) {
  std::string s;
  // A `where` without predicates still prints ` where`, which differs from no clause at all.
  if (g.where_clause) {
    s += " where";
    for (std::size_t i = 0; i < g.where_clause->predicates.size(); ++i) {
      s += (i ? " ; " : " ") + g.where_clause->predicates[i].tokens.to_string();
    }
  }
  return s;
}

// A function prints its where clause after the return type, so its summary passes false and calls
// where_text later.
inline std::string generics_text(const Generics& g, bool with_where = true) {
  std::string s;
  if (g.lt) {
    s += "<";
    for (std::size_t i = 0; i < g.params.size(); ++i)
      s += (i ? " ; " : "") + param_text(g.params[i]);
    s += ">";
  }
  return with_where ? s + where_text(g) : s;
}

inline std::string field_text(const Field& f) {
  std::string s = attrs_text(f.attrs);
  if (!f.vis.is_inherited()) s += f.vis.tokens.to_string() + " ";
  if (f.ident) s += f.ident->to_string() + ": ";
  s += f.ty.tokens.to_string();
  if (f.eq) s += " = " + f.default_value.to_string();
  return s;
}

inline std::string fields_text(const Fields& fields) {
  // A unit body gives nothing, while empty `{}` and `()` give ` {}` and ` ()`.
  if (fields.kind == FieldsKind::Unit) return "";
  std::string s = fields.kind == FieldsKind::Named ? " {" : " (";
  for (std::size_t i = 0; i < fields.size(); ++i) s += (i ? " ; " : "") + field_text(fields[i]);
  return s + (fields.kind == FieldsKind::Named ? "}" : ")");
}

// `struct S<T> where T: X {a: u8 ; b: T}`, `enum E {A = 1 ; B (u8)}`.
inline std::string summary(const DeriveTarget& t) {
  std::string s = attrs_text(t.attrs);
  if (!t.vis.is_inherited()) s += t.vis.tokens.to_string() + " ";
  s += t.keyword.to_string() + " " + t.ident.to_string() + generics_text(t.generics);
  if (t.kind == BodyKind::Enum) {
    s += " {";
    for (std::size_t i = 0; i < t.variants.size(); ++i) {
      const Variant& v = t.variants[i];
      s += (i ? " ; " : "") + attrs_text(v.attrs);
      if (!v.vis.is_inherited()) s += v.vis.tokens.to_string() + " ";
      s += v.ident.to_string() + fields_text(v.fields);
      if (v.eq) s += " = " + v.discriminant.to_string();
    }
    return s + "}";
  }
  return s + fields_text(t.fields);
}

// `pub async fn f<T>(&self ; x: u8) -> u8 where T: X [#![a]] {stmts}`
inline std::string summary(const FnItem& f) {
  std::string s = attrs_text(f.attrs);
  if (!f.vis.is_inherited()) s += f.vis.tokens.to_string() + " ";
  if (!f.sig.qualifiers.empty()) s += f.sig.qualifiers.to_string() + " ";
  s += "fn " + f.sig.ident.to_string() + generics_text(f.sig.generics, false) + "(";
  for (std::size_t i = 0; i < f.sig.inputs.size(); ++i) {
    const FnArg& a = f.sig.inputs[i];
    // `self=` marks a receiver, so the text shows how the parser classed the argument and not just
    // its tokens.
    s += (i ? " ; " : "") + attrs_text(a.attrs) + (a.is_receiver ? "self=" : "") +
         a.tokens.to_string();
  }
  s += ")";
  if (!f.sig.output.empty()) s += " " + f.sig.output.to_string();
  s += where_text(f.sig.generics);
  // The attribute brackets are printed even when empty: `fn f() {}` becomes `fn f() [] {}`.
  s += " [" + attrs_text(f.block.inner_attrs) + "] {" + f.block.stmts.to_string() + "}";
  return s;
}

}  // namespace kest::syntax::testing
