// The project's home page: the About box links to it and the toolbar's download button opens it.
// It is set once, in the project's CMake settings, which also give it to the metainfo.
#pragma once

#include "sonoria_version.h"

inline constexpr char kHomePageUrl[] = SONORIA_HOMEPAGE_URL;
