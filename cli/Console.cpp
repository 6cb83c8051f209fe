#include "cli/Console.h"

#include "engine/base/Utf8.h"

#ifdef _WIN32
#include "engine/files/PathText.h"

#include <iostream>
#include <streambuf>
#include <string>

#include <windows.h>
#endif

namespace vendrik {

std::size_t CompleteUtf8Prefix(std::string_view utf8)
{
    // Only the last three bytes can start a sequence that is not complete yet, and at most one
    // of them does. It is held back by its form alone: its value is judged once it is whole, when
    // Utf16FromUtf8 turns it into its character or into U+FFFD for each of its bytes.
    for (std::size_t back = 1; back <= 3 && back <= utf8.size(); ++back) {
        const std::size_t start = utf8.size() - back;
        if (DecodeUtf8(utf8, start).kind == Utf8Char::Kind::Truncated) {
            return start;
        }
    }
    return utf8.size();
}

#ifdef _WIN32
namespace {

// Collects bytes and hands them to the console as UTF-16 whenever the stream is flushed.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : m_console(console) {}

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof()) {
            m_pending += traits_type::to_char_type(c);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        m_pending.append(bytes, static_cast<std::size_t>(count));
        return count;
    }

    int sync() override
    {
        const std::size_t complete = CompleteUtf8Prefix(m_pending);
        const std::wstring text = Utf16FromUtf8(std::string_view(m_pending).substr(0, complete));
        m_pending.erase(0, complete);
        DWORD written = 0;
        return text.empty() || WriteConsoleW(m_console, text.data(),
                                             static_cast<DWORD>(text.size()), &written, nullptr)
                   ? 0
                   : -1;
    }

private:
    HANDLE m_console;
    std::string m_pending;
};

void UseConsoleFor(std::ostream& stream, DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        static ConsoleBuffer* buffers[2] = {};
        ConsoleBuffer*& buffer = buffers[which == STD_OUTPUT_HANDLE ? 0 : 1];
        buffer = new ConsoleBuffer(handle); // lives as long as the stream
        stream.rdbuf(buffer);
    }
}

} // namespace

void UseUnicodeConsole()
{
    UseConsoleFor(std::cout, STD_OUTPUT_HANDLE);
    UseConsoleFor(std::cerr, STD_ERROR_HANDLE);
    std::cerr.setf(std::ios::unitbuf);
}
#else
void UseUnicodeConsole() {}
#endif

} // namespace vendrik
