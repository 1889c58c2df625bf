// The company whose certificate must sign the libraries the program loads from its own folder.
#pragma once

namespace qor {

// Lower case; compared with the signer's subject ignoring ASCII case.
inline constexpr char kMakerCompanyName[] = "velmora";

}  // namespace qor
