// Prints what the bundle marker reader answers for this very executable ("none"
// for no kind): the packaging tests patch a copy of it as they patch the program.

#include <cstdio>

#include "app/bundle_marker.hpp"

int main()
{
    const auto type = velquora::app::bundle_type();
    std::printf("%s\n", type ? type->c_str() : "none");
    return 0;
}
