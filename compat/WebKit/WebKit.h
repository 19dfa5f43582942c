// Stands in for the WebKit framework: includes every WebKit header.
#pragma once

#include <WebKit/WebView.h>
