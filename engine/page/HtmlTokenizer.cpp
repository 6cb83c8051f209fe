#include "engine/page/HtmlTokenizer.h"

namespace vendrik {

std::optional<PagePart> HtmlTokenizer::Open() const
{
    switch (m_state) {
    case State::Text:
    case State::Less:
    case State::EndTagOpen:
        // A lone "<" or "</" at the end is shown as text.
        return std::nullopt;
    case State::Bang:
    case State::BangDash:
    case State::BogusComment:
        return PagePart::BogusComment;
    case State::TagName:
    case State::Tag:
    case State::DoubleQuoted:
    case State::SingleQuoted:
        return PagePart::Tag;
    case State::Comment:
        return PagePart::Comment;
    case State::RawText:
    case State::RawLess:
    case State::RawEndTag:
        return m_raw;
    }
    return std::nullopt;
}

void HtmlTokenizer::Follow(const HtmlTokenizer& next)
{
    if (next.m_offset == 0) {
        return;
    }
    // What `next` read counts on from this one's end: its offsets, -1 for none, likewise.
    const auto offset = [this](std::int64_t from) { return from < 0 ? from : m_offset + from; };
    HtmlTokenizer followed = next;
    followed.m_offset = offset(next.m_offset);
    followed.m_openedAt = offset(next.m_openedAt);
    followed.m_endTagAt = offset(next.m_endTagAt);
    // Of the last two bytes, the first is this one's where `next` read only one.
    followed.m_lastTwo[0] = next.m_offset >= 2 ? next.m_lastTwo[0] : m_lastTwo[1];
    *this = followed;
}

} // namespace vendrik
