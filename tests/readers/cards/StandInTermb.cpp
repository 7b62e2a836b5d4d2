// A stand-in for the ID card reader's maker library, with the maker's functions. What it
// does is chosen by the test through STANDIN_TERMB (read at every call):
//   ok (default), nodevice, nocard, readfail, longid (19-character ID number),
//   badbirthday, nophoto, hang (blocks until the file named by STANDIN_RELEASE exists).
// Every call is appended to the file named by STANDIN_LOG, when set.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <iconv.h>
#include <unistd.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string mode()
{
    const char* value = std::getenv("STANDIN_TERMB");
    return value ? value : "ok";
}

void logCall(const char* call)
{
    if (const char* log = std::getenv("STANDIN_LOG")) {
        if (FILE* file = std::fopen(log, "a")) {
            std::fprintf(file, "%s\n", call);
            std::fclose(file);
        }
    }
}

void hangIfAsked()
{
    if (mode() != "hang")
        return;
    const char* release = std::getenv("STANDIN_RELEASE");
    for (int i = 0; i < 3000 && !(release && access(release, F_OK) == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::string gbk(const char* utf8)
{
    iconv_t converter = iconv_open("GBK", "UTF-8");
    char in[256];
    char out[256] = {};
    std::strncpy(in, utf8, sizeof in - 1);
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = std::strlen(in), outLeft = sizeof out - 1;
    iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    return out;
}

// Copies like the maker's library: up to the capacity, zero-terminated when there is room.
int fill(char* buffer, int capacity, const std::string& text)
{
    const size_t n = std::min(text.size(), size_t(capacity));
    std::memcpy(buffer, text.data(), n);
    if (n < size_t(capacity))
        buffer[n] = '\0';
    return 1;
}

std::string ownFolder()
{
    Dl_info info {};
    dladdr(reinterpret_cast<void*>(&ownFolder), &info);
    std::string path = info.dli_fname ? info.dli_fname : "./x";
    return path.substr(0, path.rfind('/') + 1);
}

// A bitmap of an ID card photo's size (102 x 126, 24 bits per pixel): a face on blue.
void writePhoto()
{
    const int width = 102, height = 126, rowBytes = (width * 3 + 3) / 4 * 4, imageBytes = rowBytes * height;
    unsigned char header[54] = {'B', 'M'};
    auto put32 = [&](int offset, unsigned value) {
        for (int i = 0; i < 4; ++i)
            header[offset + i] = (value >> (8 * i)) & 0xFF;
    };
    put32(2, 54 + imageBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    header[26] = 1;
    header[28] = 24;
    put32(34, imageBytes);
    FILE* file = std::fopen((ownFolder() + "zp.bmp").c_str(), "wb");
    if (!file)
        return;
    std::fwrite(header, 1, sizeof header, file);
    const unsigned char blue[3] = {0xE0, 0x90, 0x30}, skin[3] = {0xA0, 0xC0, 0xF0}, coat[3] = {0x40, 0x30, 0x30};
    const unsigned char padding[3] = {};
    for (int y = 0; y < height; ++y) { // bottom row first
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2, dy = y - height * 3 / 5;
            const bool face = dx * dx * 4 + dy * dy * 3 < 1600;
            const bool shoulders = y < height / 4 && dx * dx < (height / 4 - y) * 40 + 600;
            std::fwrite(face ? skin : shoulders ? coat : blue, 1, 3, file);
        }
        std::fwrite(padding, 1, size_t(rowBytes - width * 3), file);
    }
    std::fclose(file);
}

} // namespace

EXPORT int CloseComm()
{
    logCall("CloseComm");
    return 1;
}

EXPORT int InitComm(int port)
{
    logCall(("InitComm " + std::to_string(port)).c_str());
    hangIfAsked();
    return mode() == "nodevice" ? 0 : 1;
}

EXPORT int Authenticate()
{
    logCall("Authenticate");
    return mode() == "nocard" ? 0 : 1;
}

EXPORT int Read_Content(int)
{
    logCall("Read_Content");
    if (mode() == "readfail")
        return 0;
    if (mode() != "nophoto")
        writePhoto();
    return 1;
}

EXPORT int GetPeopleName(char* buffer, int capacity)
{
    return fill(buffer, capacity, gbk("张晓燕  "));
}

EXPORT int GetPeopleSex(char* buffer, int capacity)
{
    return fill(buffer, capacity, gbk("女"));
}

EXPORT int GetPeopleNation(char* buffer, int capacity)
{
    return fill(buffer, capacity, gbk("汉"));
}

EXPORT int GetPeopleBirthday(char* buffer, int capacity)
{
    return fill(buffer, capacity, mode() == "badbirthday" ? "19900231" : "19900215");
}

EXPORT int GetPeopleAddress(char* buffer, int capacity)
{
    return fill(buffer, capacity, gbk("北京市海淀区中关村大街27号"));
}

EXPORT int GetPeopleIDCode(char* buffer, int capacity)
{
    // The longer number fills the whole buffer, without a terminating zero.
    return fill(buffer, capacity, mode() == "longid" ? "1101081990021512349" : "11010819900215123X");
}

EXPORT int GetDepartment(char* buffer, int capacity)
{
    return fill(buffer, capacity, gbk("北京市公安局海淀分局"));
}

EXPORT int GetStartDate(char* buffer, int capacity)
{
    return fill(buffer, capacity, "20150301");
}

EXPORT int GetEndDate(char* buffer, int capacity)
{
    return fill(buffer, capacity, "20350301");
}
