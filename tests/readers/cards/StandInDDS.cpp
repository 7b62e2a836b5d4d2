// A stand-in for the IC card reader maker's library, with the maker's functions. The test
// chooses the results through the environment (read at every call):
//   STANDIN_DDS_INIT     InitReader's result (default 1)
//   STANDIN_DDS_REQUEST  RequestCard's result (default 1)
//   STANDIN_DDS_NUMBER   the card number RequestCard stores (default 123456)
//   STANDIN_DDS_HANG     set: RequestCard blocks until the file named by STANDIN_RELEASE exists
// Every call is appended to the file named by STANDIN_LOG, when set.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

long long setting(const char* name, long long fallback)
{
    const char* value = std::getenv(name);
    return value ? std::strtoll(value, nullptr, 10) : fallback;
}

void logCall(const std::string& call)
{
    if (const char* log = std::getenv("STANDIN_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%s\n", call.c_str());
            std::fclose(file);
        }
    }
}

} // namespace

EXPORT int CloseReader()
{
    logCall("CloseReader");
    return 1;
}

EXPORT int InitReader(int port, int speed, int wait)
{
    logCall("InitReader " + std::to_string(port) + " " + std::to_string(speed) + " " + std::to_string(wait));
    return int(setting("STANDIN_DDS_INIT", 1));
}

EXPORT int RequestCard(uint32_t* number)
{
    logCall("RequestCard");
    if (std::getenv("STANDIN_DDS_HANG")) {
        const char* release = std::getenv("STANDIN_RELEASE");
        for (int i = 0; i < 3000 && !(release && access(release, F_OK) == 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int result = int(setting("STANDIN_DDS_REQUEST", 1));
    if (result > 0)
        *number = uint32_t(setting("STANDIN_DDS_NUMBER", 123456));
    return result;
}

EXPORT int SetCtrlBit(int bit, int time)
{
    logCall("SetCtrlBit " + std::to_string(bit) + " " + std::to_string(time));
    return 1;
}
