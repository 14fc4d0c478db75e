// make_sample_data.cpp -- writes the three sample bitmaps (placeholder: flat data).
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    (void)dir;
    return 0;
}
