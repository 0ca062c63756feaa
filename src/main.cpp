#include "app/run.hpp"

int main()
{
    return velquora::app::run();
}
