#pragma once
// The SDK includes "EventToken.h"; mingw ships the same header as <eventtoken.h>.
#include <eventtoken.h>
