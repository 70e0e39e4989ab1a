// The `vantor` program: the headless client. Without a command it runs the data path of the start-up
// and prints the catalogue outline (Demo/DemoRunner.h); `vantor app` runs the application shell
// (Demo/AppRunner.h).
#include <iostream>
#include <string>
#include <vector>

#include "Demo/AppRunner.h"
#include "Demo/DemoRunner.h"
#include "foundation/Heap.h"

int main(int argc, char** argv) {
    fnd::keepHeapPagesForBulkWork();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() && arguments.front() == "app")
        return demo::runApp({arguments.begin() + 1, arguments.end()}, std::cout, std::cerr);
    return demo::runDemo(arguments, std::cout, std::cerr);
}
