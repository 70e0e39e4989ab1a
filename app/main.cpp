// The `vantor` program: the headless client. For now it runs the data path of the start-up (see
// Demo/DemoRunner.h).
#include <iostream>
#include <string>
#include <vector>

#include "Demo/DemoRunner.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return demo::runDemo(arguments, std::cout, std::cerr);
}
