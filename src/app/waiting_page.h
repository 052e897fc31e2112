#pragma once
namespace ov {

// The body shown in a browser while a server page loads.
inline constexpr const char* kWaitingPage =
    " <body> <TABLE width=\"100%\" > <TR> <TD vAlign=\"center\" align=\"middle\">Getting data from "
    "the server. Please wait! </TD> </TR> </TABLE> </body>";

}  // namespace ov
