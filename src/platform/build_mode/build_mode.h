#pragma once
// Whether this is a development build. Only a development build takes test
// folders, another bus or a log file from its environment or command line;
// the package is built without, so a customer cannot switch them on.
namespace ov {

bool developmentBuild();

}  // namespace ov
