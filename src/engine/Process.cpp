// The scanner reads the text once and keeps track of where it stands with a
// small state machine (the contexts below). Runs of bytes that mean nothing in
// the current context are found with a vector search and moved in bulk.
//
// The scanner follows the compiler's reading closely enough that removing a
// comment never changes the program: character literals, raw string literals,
// digit separators and backslash-newline splices are all recognised.
#include "engine/Process.h"

#include <cstring>

#include "log/Log.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The numbers are reported by the end-of-text message.
enum Context : int {
    kCode = 0,
    kString = 1,
    kStringEscape = 2,
    kSlash = 3,
    kLineComment = 4,
    kBlockComment = 5,
    kBlockStar = 6,
    kChar = 7,
    kCharEscape = 8,
    kRawString = 9,
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// The longest delimiter of a raw string literal.
constexpr std::size_t kMaxRawDelimiter = 16;

constexpr bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}
constexpr bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
// What the compiler accepts between a backslash and the line break it splices.
constexpr bool IsSpliceBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}
constexpr bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
constexpr bool IsExponent(char c) {
    return c == 'e' || c == 'E' || c == 'p' || c == 'P';
}

// Letters, digits, underscore, dollar and every byte of a multi-byte character.
constexpr bool IsIdentChar(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c >= 0x80;
}

// Index of the first byte in [from, end) equal to one of Cs, or `end`.
template <char... Cs>
std::size_t FindAny(const char* data, std::size_t from, std::size_t end) {
    std::size_t i = from;
#if defined(__SSE2__)
    while (i + 16 <= end) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Cs)))), ...);
        const int mask = _mm_movemask_epi8(hits);
        if (mask != 0) {
            return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        }
        i += 16;
    }
#endif
    for (; i < end; ++i) {
        const char c = data[i];
        if (((c == Cs) || ...)) {
            return i;
        }
    }
    return end;
}

// Length of the line break at `i` (2 for CR LF), 0 when there is none.
std::size_t LineBreakAt(std::string_view s, std::size_t i) {
    if (i >= s.size()) {
        return 0;
    }
    if (s[i] == '\r') {
        return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
    }
    return s[i] == '\n' ? 1 : 0;
}

// Length of the backslash-newline splice that starts at `i`, 0 when there is none.
std::size_t SpliceAt(std::string_view s, std::size_t i) {
    if (i >= s.size() || s[i] != '\\') {
        return 0;
    }
    std::size_t j = i + 1;
    while (j < s.size() && IsSpliceBlank(s[j])) {
        ++j;
    }
    const std::size_t lineBreak = LineBreakAt(s, j);
    return lineBreak == 0 ? 0 : j + lineBreak - i;
}

// Start of the splice that ends exactly at `end` (just after its line break), or kNone.
std::size_t SpliceEndingAt(std::string_view s, std::size_t end) {
    if (end == 0 || !IsLineBreak(s[end - 1])) {
        return kNone;
    }
    std::size_t k = end - 1;
    if (s[k] == '\n' && k > 0 && s[k - 1] == '\r') {
        --k;
    }
    while (k > 0 && IsSpliceBlank(s[k - 1])) {
        --k;
    }
    return k > 0 && s[k - 1] == '\\' ? k - 1 : kNone;
}

// The byte before `end` as the compiler sees it (splices skipped), or -1.
int SignificantBefore(std::string_view s, std::size_t end) {
    for (;;) {
        const std::size_t splice = SpliceEndingAt(s, end);
        if (splice == kNone) {
            break;
        }
        end = splice;
    }
    return end == 0 ? -1 : static_cast<unsigned char>(s[end - 1]);
}

// The byte at `from` as the compiler sees it (splices skipped), or -1.
int SignificantFrom(std::string_view s, std::size_t from) {
    for (;;) {
        const std::size_t splice = SpliceAt(s, from);
        if (splice == 0) {
            break;
        }
        from += splice;
    }
    return from >= s.size() ? -1 : static_cast<unsigned char>(s[from]);
}

// Whether `a` directly followed by `b` could read as one token where `a`, a
// space and `b` read as two. Errs on the side of a space.
bool Fuses(int a, int b) {
    if (a < 0 || b < 0) {
        return false;
    }
    const char x = static_cast<char>(a);
    const char y = static_cast<char>(b);
    if (IsIdentChar(x)) {
        // int x, 1e+5, u8"s", R"(...)", 1'000, 1.5, a\u00e9
        return IsIdentChar(y) || y == '"' || y == '\'' || y == '.' || y == '\\' ||
               (IsExponent(x) && (y == '+' || y == '-'));
    }
    if (x == '"' || x == '\'') {
        return IsIdentChar(y);  // user-defined literal suffix
    }
    if (x == '.') {
        return IsIdentChar(y) || y == '.' || y == '*' || y == '\'';
    }
    if (x == '\\') {
        return IsIdentChar(y);  // universal character name
    }
    static constexpr const char* kPairs[] = {
        "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||",
        "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "::", "##", "<:",
        ":>", "<%", "%>", "%:", ">*", "=>", ":%", "//", "/*"};
    for (const char* pair : kPairs) {
        if (pair[0] == x && pair[1] == y) {
            return true;
        }
    }
    return false;
}

// Whether the line break that ends at `lineStart` closes a line that ends in a
// backslash continuation.
bool FollowsContinuation(std::string_view text, std::size_t lineStart) {
    return SpliceEndingAt(text, lineStart) != kNone;
}

void CutBack(std::string& output, std::size_t count) {
    output.resize(output.size() > count ? output.size() - count : 0);
}

void CutLineBreak(std::string& output) {
    if (output.empty()) {
        return;
    }
    if (output.back() == '\n') {
        output.pop_back();
        if (!output.empty() && output.back() == '\r') {
            output.pop_back();
        }
    } else if (output.back() == '\r') {
        output.pop_back();
    }
}

bool Selected(std::string_view comment, const SearchList& searchStrings) {
    for (const std::string& s : searchStrings) {
        if (!s.empty() && comment.find(s) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

class Scanner {
  public:
    Scanner(const std::string& text, const SearchList& searchStrings, bool removeAll, bool skipLong,
            std::int32_t maxLength, std::string& output, RemoveStats* stats)
        : text_(text),
          data_(text.data()),
          size_(text.size()),
          searchStrings_(searchStrings),
          removeAll_(removeAll),
          skipLong_(skipLong),
          maxLength_(maxLength),
          out_(output),
          stats_(stats) {}

    void Run() {
        while (pos_ < size_) {
            switch (context_) {
                case kCode:
                    Code();
                    break;
                case kString:
                    Literal<'"'>(kStringEscape);
                    break;
                case kChar:
                    Literal<'\''>(kCharEscape);
                    break;
                case kStringEscape:
                    Escape(kString);
                    break;
                case kCharEscape:
                    Escape(kChar);
                    break;
                case kSlash:
                    Slash();
                    break;
                case kLineComment:
                    LineComment();
                    break;
                case kBlockComment:
                    BlockComment();
                    break;
                case kBlockStar:
                    BlockStar();
                    break;
                case kRawString:
                    RawString();
                    break;
            }
        }
        Finish();
    }

  private:
    void Code() {
        const std::size_t q = FindAny<'"', '\'', '/'>(data_, pos_, size_);
        out_.append(data_ + pos_, q - pos_);
        pos_ = q;
        if (q == size_) {
            return;
        }
        const char c = data_[q];
        pos_ = q + 1;
        if (c == '/') {
            commentStart_ = q;
            context_ = kSlash;
        } else if (c == '"') {
            OpenString(q);
        } else {
            out_.push_back('\'');
            if (IsDigitSeparator(q)) {
                lastSeparator_ = q;
            } else {
                context_ = kChar;
            }
        }
    }

    // Inside a string or character literal: the closing quote, an escape, or a
    // line break, which ends an unfinished literal as it does for the compiler.
    template <char Quote>
    void Literal(Context escape) {
        const std::size_t q = FindAny<Quote, '\\', '\n', '\r'>(data_, pos_, size_);
        out_.append(data_ + pos_, q - pos_);
        pos_ = q;
        if (q == size_) {
            return;
        }
        const char c = data_[q];
        if (c == Quote) {
            out_.push_back(c);
            ++pos_;
            context_ = kCode;
        } else if (c == '\\') {
            if (const std::size_t splice = SpliceAt(text_, q)) {
                out_.append(data_ + q, splice);
                pos_ = q + splice;
            } else {
                out_.push_back(c);
                ++pos_;
                context_ = escape;
            }
        } else {
            context_ = kCode;  // the line break is copied as code
        }
    }

    // The character after a backslash in a literal; a splice in between is
    // transparent, as for the compiler.
    void Escape(Context literal) {
        if (const std::size_t splice = SpliceAt(text_, pos_)) {
            out_.append(data_ + pos_, splice);
            pos_ += splice;
            return;
        }
        out_.push_back(data_[pos_]);
        ++pos_;
        context_ = literal;
    }

    void Slash() {
        const char c = data_[pos_];
        if (c == '*') {
            ++pos_;
            context_ = kBlockComment;
        } else if (c == '/') {
            ++pos_;
            context_ = kLineComment;
        } else if (const std::size_t splice = SpliceAt(text_, pos_)) {
            pos_ += splice;
        } else {
            // A lone slash: copied, and the character after it is read as code.
            out_.append(data_ + commentStart_, pos_ - commentStart_);
            context_ = kCode;
        }
    }

    void LineComment() {
        for (;;) {
            const std::size_t q = FindAny<'\n', '\r'>(data_, pos_, size_);
            if (q == size_) {
                pos_ = size_;
                return;  // ends with the text; Finish hands it over
            }
            if (FollowsContinuation(text_, q + LineBreakAt(text_, q))) {
                pos_ = q + LineBreakAt(text_, q);  // spliced: the comment goes on
                continue;
            }
            pos_ = q;
            EndComment();
            return;
        }
    }

    void BlockComment() {
        const std::size_t q = FindAny<'*'>(data_, pos_, size_);
        if (q == size_) {
            pos_ = size_;
            return;
        }
        pos_ = q + 1;
        context_ = kBlockStar;
    }

    void BlockStar() {
        const char c = data_[pos_];
        if (c == '/') {
            ++pos_;
            EndComment();
        } else if (c == '*') {
            ++pos_;
        } else if (const std::size_t splice = SpliceAt(text_, pos_)) {
            pos_ += splice;
        } else {
            ++pos_;
            context_ = kBlockComment;
        }
    }

    void RawString() {
        for (;;) {
            const std::size_t q = FindAny<')'>(data_, pos_, size_);
            if (q == size_) {
                out_.append(data_ + pos_, size_ - pos_);
                pos_ = size_;
                return;
            }
            const std::size_t closeEnd = q + 1 + rawDelimiter_.size() + 1;
            if (closeEnd <= size_ &&
                std::memcmp(data_ + q + 1, rawDelimiter_.data(), rawDelimiter_.size()) == 0 &&
                data_[closeEnd - 1] == '"') {
                out_.append(data_ + pos_, closeEnd - pos_);
                pos_ = closeEnd;
                context_ = kCode;
                return;
            }
            out_.append(data_ + pos_, q + 1 - pos_);
            pos_ = q + 1;
        }
    }

    void EndComment() {
        std::string_view comment(data_ + commentStart_, pos_ - commentStart_);
        HandleComment(text_, pos_, out_, comment, searchStrings_, removeAll_, skipLong_, maxLength_,
                      stats_);
        context_ = kCode;
    }

    void Finish() {
        switch (context_) {
            case kCode:
                return;
            case kLineComment:
                EndComment();
                return;
            case kSlash:
            case kBlockComment:
            case kBlockStar:
                // Nothing of the file is lost: the unfinished comment stays.
                out_.append(data_ + commentStart_, size_ - commentStart_);
                break;
            default:
                break;
        }
        CSingleton<CLog>::Instance()->Print("Unexpected: context = %d at the end of the file\n",
                                            static_cast<int>(context_));
    }

    // A double quote at `q` in code opens a string; with an R prefix that
    // begins its token, a raw string.
    void OpenString(std::size_t q) {
        out_.push_back('"');
        context_ = kString;
        std::size_t tokenStart = 0;
        if (TokenBefore(q, tokenStart) != Token::kIdentifier) {
            return;
        }
        const std::string_view prefix(data_ + tokenStart, q - tokenStart);
        if (prefix != "R" && prefix != "LR" && prefix != "uR" && prefix != "UR" &&
            prefix != "u8R") {
            return;
        }
        std::size_t i = q + 1;
        while (i < size_ && i - (q + 1) <= kMaxRawDelimiter && IsDelimiterChar(data_[i])) {
            ++i;
        }
        if (i >= size_ || data_[i] != '(' || i - (q + 1) > kMaxRawDelimiter) {
            return;  // not a valid raw string: read as an ordinary one
        }
        rawDelimiter_.assign(data_ + q + 1, i - (q + 1));
        out_.append(data_ + q + 1, i + 1 - (q + 1));
        pos_ = i + 1;
        context_ = kRawString;
    }

    static bool IsDelimiterChar(char c) {
        return c > ' ' && c < 0x7f && c != '(' && c != ')' && c != '\\';
    }

    // An apostrophe at `q` separates digits when it stands inside a number and
    // a digit or letter follows it.
    bool IsDigitSeparator(std::size_t q) const {
        if (q + 1 >= size_ || !IsIdentChar(data_[q + 1])) {
            return false;
        }
        std::size_t tokenStart = 0;
        return TokenBefore(q, tokenStart) == Token::kNumber;
    }

    enum class Token { kNone, kIdentifier, kNumber };

    // The kind of the token that ends at `q`, and where it starts. Looks back
    // only over identifier and number characters, and stops at the previous
    // digit separator, so the whole scan stays linear.
    Token TokenBefore(std::size_t q, std::size_t& tokenStart) const {
        std::size_t s = q;
        while (s > 0) {
            const char c = data_[s - 1];
            if (IsIdentChar(c) || c == '.') {
                --s;
            } else if ((c == '+' || c == '-') && s >= 2 && IsExponent(data_[s - 2])) {
                --s;
            } else if (c == '\'' && s - 1 == lastSeparator_) {
                return Token::kNumber;  // the number of the previous separator goes on
            } else {
                break;
            }
        }
        Token kind = Token::kNone;
        std::size_t i = s;
        while (i < q) {
            const char c = data_[i];
            tokenStart = i;
            if (IsDigit(c) || (c == '.' && i + 1 < q && IsDigit(data_[i + 1]))) {
                ++i;
                while (i < q &&
                       (IsIdentChar(data_[i]) || data_[i] == '.' ||
                        ((data_[i] == '+' || data_[i] == '-') && IsExponent(data_[i - 1])))) {
                    ++i;
                }
                kind = Token::kNumber;
            } else if (IsIdentChar(c)) {
                while (i < q && IsIdentChar(data_[i])) {
                    ++i;
                }
                kind = Token::kIdentifier;
            } else {
                ++i;
                kind = Token::kNone;
            }
        }
        return kind;
    }

    const std::string& text_;
    const char* data_;
    std::size_t size_;
    const SearchList& searchStrings_;
    bool removeAll_;
    bool skipLong_;
    std::int32_t maxLength_;
    std::string& out_;
    RemoveStats* stats_;

    std::size_t pos_ = 0;
    Context context_ = kCode;
    // Where the comment (or the lone slash) being read starts.
    std::size_t commentStart_ = 0;
    std::size_t lastSeparator_ = kNone;
    std::string rawDelimiter_;
};

}  // namespace

void HandleComment(const std::string& text, std::size_t& position, std::string& output,
                   std::string_view& comment, const SearchList& searchStrings, bool removeAll,
                   bool skipLong, std::int32_t maxLength, RemoveStats* stats) {
    const std::string_view body = comment;
    comment = {};
    const std::size_t start = position - body.size();

    if (skipLong &&
        static_cast<std::uint64_t>(body.size()) > static_cast<std::uint32_t>(maxLength)) {
        output.append(body);
        return;
    }
    if (!removeAll && !Selected(body, searchStrings)) {
        output.append(body);
        return;
    }

    if (!removeAll) {
        std::size_t lead = start;
        while (lead > 0 && IsBlank(text[lead - 1])) {
            --lead;
        }
        // After a continuation line, taking this line away would splice the next
        // one onto the continued line.
        const bool startsLine =
            lead == 0 || (IsLineBreak(text[lead - 1]) && !FollowsContinuation(text, lead));
        std::size_t trail = position;
        while (trail < text.size() && IsBlank(text[trail])) {
            ++trail;
        }
        const std::size_t lineBreak = LineBreakAt(text, trail);
        const bool endsLine = trail == text.size() || lineBreak != 0;
        if (startsLine && endsLine) {
            const std::size_t leadLength = start - lead;
            const bool firstLine = lead == 0 || lead == LineBreakAt(text, 0);
            const bool lastLine = trail + lineBreak == text.size();
            CutBack(output, leadLength);
            if (firstLine || !lastLine) {
                position = trail + lineBreak;
            } else {
                // The line break before the line goes; the final one stays. Of a
                // final CR LF only the LF is left, as the blanks run takes the CR.
                CutLineBreak(output);
                position = trail + (lineBreak == 2 ? 1 : 0);
            }
            if (stats != nullptr) {
                ++stats->commentsRemoved;
            }
            return;
        }
    }

    // Only the comment goes. Between a backslash and the end of its line it
    // must stay: without it the backslash would splice the next line on.
    std::size_t after = position;
    while (after < text.size() && IsSpliceBlank(text[after])) {
        ++after;
    }
    if (after == text.size() || IsLineBreak(text[after])) {
        std::size_t k = output.size();
        while (k > 0 && IsSpliceBlank(output[k - 1])) {
            --k;
        }
        if (k > 0 && output[k - 1] == '\\') {
            output.append(body);
            return;
        }
    }
    if (Fuses(SignificantBefore(output, output.size()), SignificantFrom(text, position))) {
        output.push_back(' ');
    }
    if (stats != nullptr) {
        ++stats->commentsRemoved;
    }
}

int RemoveComments(const std::string& text, const SearchList& searchStrings, bool removeAll,
                   bool skipLong, std::int32_t maxLength, std::string& output) {
    return RemoveComments(text, searchStrings, removeAll, skipLong, maxLength, output, nullptr);
}

int RemoveComments(const std::string& text, const SearchList& searchStrings, bool removeAll,
                   bool skipLong, std::int32_t maxLength, std::string& output, RemoveStats* stats) {
    if (stats != nullptr) {
        *stats = RemoveStats{};
    }
    if (!removeAll && searchStrings.empty()) {
        output = text;
        return -1;
    }
    output.clear();
    output.reserve(text.size());
    Scanner(text, searchStrings, removeAll, skipLong, maxLength, output, stats).Run();
    return 0;
}
