/*
 * Ranks bytes by fixed sets, from 9 down to 1, and uses the rank to weigh a whole piece or to pick
 * the byte to search for.
 */
#include "engine/search/ByteRarity.h"

namespace vendrik {

int Commonness(unsigned char c)
{
    if (c == ' ' || c == '"' || c == '=' || c == '<' || c == '>' || c == 'e' || c == 'a' ||
        c == 'o' || c == 'n' || c == 't' || c == 's' || c == 'i' || c == 'r') {
        return 9;
    }
    if (c == 'l' || c == 'c' || c == 'd' || c == 'm' || c == 'p' || c == 'u' || c == 'h' ||
        c == ':' || c == ';' || c == '-' || c == '/' || c == '.' || (c >= '0' && c <= '9')) {
        return 7;
    }
    // Letters caught above never get here: 'b' and 'y' rank 5, while 'j', 'q', 'x' and 'z' drop to
    // 1.
    if (c >= 'a' && c <= 'z' && c != 'j' && c != 'q' && c != 'x' && c != 'z') {
        return 5;
    }
    if ((c >= 'A' && c <= 'Z') || c == '\'' || c == '_' || c == '&' || c == '#') {
        return 3;
    }
    return 1;
}

int Commonness(std::string_view piece)
{
    int sum = 0;
    for (const char c : piece) {
        sum += Commonness(static_cast<unsigned char>(c));
    }
    return sum;
}

std::size_t RarestByte(std::string_view text)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        // Strictly less keeps the first of equals: "<style" ranks 9, 9, 9, 5, 7, 9, which gives
        // index 3.
        if (Commonness(static_cast<unsigned char>(text[i])) <
            Commonness(static_cast<unsigned char>(text[best]))) {
            best = i;
        }
    }
    return best;
}

} // namespace vendrik
