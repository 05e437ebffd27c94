#pragma once
#include "framework/config.hpp"
#include "framework/result.hpp"

namespace fw::detail {

// Reads config "app.json" of the embedded configuration. The format:
//   {"productName": "Example", "version": "0.2.0", "identifier": "com.example.desktop",
//    "pageSet": "../offline",             (read by fw_embed_configuration, not here)
//    "windows": [],                       (windows are created in code: only [] is taken)
//    "security": {"globalBridge": true, "csp": null, "freezePrototype": false,
//                 "assetProtocol": false, "isolation": false},
//    "page": {"global": "example", "localScheme": "example-app", "localHost": "example.localhost"},
//    "facilities": {"deep-link": {"desktop": {"schemes": ["example"]}}},
//    "bundle": {"icons": ["icons/32x32.png", "icons/icon.ico"]}}
//                                         (read by fw_embed_configuration, not here)
// "identifier" is required (the single-instance name and the data folder come from it);
// the rest keeps the defaults of Config when absent. "globalBridge" false leaves the
// pages without the page global (window.<page.global>). The other security switches are
// not supported: each may be absent or written with the value above, and anything else
// fails, naming the switch, as does an unknown switch. Unknown top-level members are ignored.
Result<Config> read_app_config(const EmbeddedConfig& embedded);

}  // namespace fw::detail
