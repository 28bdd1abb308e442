#include "testing/message_language.h"

#include <algorithm>

namespace tvm::testing {

namespace {

bool IsLatin(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Cyrillic letters are two bytes in UTF-8 with a lead byte of 0xD0 or 0xD1.
bool HasCyrillic(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xD0 || c == 0xD1) return true;
  }
  return false;
}

// Removes the text between «» and between double quotes.
std::string WithoutQuoted(std::string_view line) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    if (line.substr(i, 2) == "«") {
      const size_t end = line.find("»", i + 2);
      i = end == std::string_view::npos ? line.size() : end + 2;
      out += ' ';
    } else if (line[i] == '"') {
      const size_t end = line.find('"', i + 1);
      i = end == std::string_view::npos ? line.size() : end + 1;
      out += ' ';
    } else {
      out += line[i++];
    }
  }
  return out;
}

bool IsName(std::string_view word, const std::vector<std::string>& commands) {
  if (word.empty()) return true;
  if (word[0] == '-') return true;  // an option
  if (word.find_first_of("/.[_") != std::string_view::npos) return true;
  if (std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return true;
  if (std::all_of(word.begin(), word.end(), [](char c) { return !(c >= 'a' && c <= 'z'); }))
    return true;  // capitals: an abbreviation or a name
  if (word == "tuvik-mirtan") return true;
  return std::find(commands.begin(), commands.end(), word) != commands.end();
}

}  // namespace

std::vector<std::string> ForeignWords(std::string_view line,
                                      const std::vector<std::string>& commands) {
  if (!HasCyrillic(line)) return {std::string(line)};
  const std::string text = WithoutQuoted(line);
  std::vector<std::string> foreign;
  // A word: a run of characters other than blanks and punctuation that separates words.
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == ',' || text[i] == ':' || text[i] == ';' ||
            text[i] == '(' || text[i] == ')' || text[i] == '|' || text[i] == ']'))
      ++i;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != ':' &&
           text[end] != ';' && text[end] != '(' && text[end] != ')' && text[end] != '|' &&
           text[end] != ']')
      ++end;
    std::string_view word(text.data() + i, end - i);
    // A sentence's full stop or question mark is not part of the word.
    while (!word.empty() && (word.back() == '.' || word.back() == '?' || word.back() == '!'))
      word.remove_suffix(1);
    const bool latin = std::any_of(word.begin(), word.end(),
                                   [](char c) { return IsLatin(static_cast<unsigned char>(c)); });
    if (latin && !IsName(word, commands)) foreign.emplace_back(word);
    i = end;
  }
  return foreign;
}

}  // namespace tvm::testing
