#pragma once
// The `kest_main` attribute: keeps `main` and adds the Android entry function `android_main`.

#include "proc_macro/token.hpp"

namespace kest_derive::kest_main {

kest::proc_macro::TokenStream kest_main(kest::proc_macro::TokenStream args,
                                        kest::proc_macro::TokenStream item);

}  // namespace kest_derive::kest_main
