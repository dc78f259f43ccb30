// The project's home page: the About box links to it and the toolbar's download button opens it.
#pragma once

inline constexpr char kHomePageUrl[] = "https://sonoria.example.org/";
