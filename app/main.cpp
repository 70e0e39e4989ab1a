// The `vantor` program: the headless client.
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "vantor " << VANTOR_VERSION << "\n";
            return 0;
        }
    }
    std::cerr << "usage: vantor --version\n";
    return 2;
}
