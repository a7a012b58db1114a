/*
 * Settles which columns the input has and how they are picked. It makes up names, tells repeats
 * apart, merges the headers of several inputs and turns a list of names or positions into indices.
 * A column's index is its place in the vector, so order matters throughout. unite and columns_from
 * pair repeated names through the same repetition keys, so both agree on which copy is which.
 */
#include "cli/header.h"

#include "cli/binder.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace cli {

std::string generated_name(size_t index) {
    std::string name(1, 'c');
    name += std::to_string(index + 1);
    return name;
}

void rename_repeated(std::vector<std::string> *names, const std::string &input_name) {
    std::vector<std::string> &header = *names;
    constexpr size_t listed = 10;       // renames named in the warning
    // all holds the original names and the new ones, so a new name cannot clash with one further
    // right: a, a, a_2 becomes a, a_3, a_2.
    std::unordered_set<std::string> all, seen;
    std::unordered_map<std::string, int> next_suffix;
    for (const std::string &h : header) all.insert(h);
    std::string renamed;
    size_t count = 0;
    for (size_t i = 0; i < header.size(); i++) {
        if (seen.insert(header[i]).second) continue;
        // The start value 2 is set only at a name's first repetition; k refers into the map, so a
        // third a goes straight on to a_3.
        int &k = next_suffix.try_emplace(header[i], 2).first->second;
        std::string name = header[i] + "_" + std::to_string(k++);
        while (all.count(name)) name = header[i] + "_" + std::to_string(k++);
        all.insert(name);
        if (count++ < listed)
            renamed += (renamed.empty() ? "" : ", ") + header[i] + " (column " + std::to_string(i + 1) + ") to " + name;
        // Assigned last, because the candidate names and the warning are built from the old name.
        header[i] = name;
    }
    if (count > listed) renamed += " and " + std::to_string(count - listed) + " more";
    if (!renamed.empty())
        std::fprintf(stderr, "ruraziz-host: warning: %s: repeated column names renamed: %s\n",
                     input_name.c_str(), renamed.c_str());
}

namespace {

// Each name with how many times it came before: the key that tells the
// repetitions of a name apart.
std::vector<std::string> repetition_keys(const std::vector<std::string> &names) {
    std::unordered_map<std::string, int> seen;
    std::vector<std::string> keys;
    // a, b, a gives the counters 0, 0, 1 after a NUL, so no two keys of one list are equal.
    for (const std::string &n : names) keys.push_back(n + '\0' + std::to_string(seen[n]++));
    return keys;
}

}  // namespace

void unite(std::vector<std::string> *united, const std::vector<std::string> &names) {
    const std::vector<std::string> have = repetition_keys(*united), keys = repetition_keys(names);
    // Keys, not names, are compared: a, b united with b, a, a gains one more a, for the second a
    // has no partner.
    const std::unordered_set<std::string> known(have.begin(), have.end());
    for (size_t i = 0; i < names.size(); i++)
        if (!known.count(keys[i])) united->push_back(names[i]);
}

bool columns_from(const std::vector<std::string> &united, const std::vector<std::string> &names, std::vector<int> *from) {
    std::unordered_map<std::string, int> index;
    const std::vector<std::string> keys = repetition_keys(names);
    for (size_t i = 0; i < keys.size(); i++) index.emplace(keys[i], static_cast<int>(i));
    from->clear();
    size_t found = 0;
    bool same = united.size() == names.size();
    for (const std::string &key : repetition_keys(united)) {
        const auto at = index.find(key);
        from->push_back(at == index.end() ? -1 : at->second);
        found += at != index.end();
        // For united a, b, c and names c, a, from becomes 1, -1, 0; same survives only if each
        // column maps to its own place.
        same &= from->back() == static_cast<int>(from->size() - 1);
    }
    if (same) from->clear();
    return found == names.size();
}

std::string delimiter_hint(const std::vector<std::string> &header, char delimiter) {
    static const struct {
        char delimiter;
        const char *option;
    } others[] = {{';', "--delimiter ';'"}, {'\t', "--tsv"}, {'|', "--delimiter '|'"}, {',', "--delimiter ','"}};
    if (header.size() != 1) return "";
    for (const auto &other : others)
        if (other.delimiter != delimiter && header[0].find(other.delimiter) != std::string::npos)
            return " (is the file split by '" + std::string(other.delimiter == '\t' ? "\\t" : std::string(1, other.delimiter)) +
                   "'? then give " + other.option + ")";
    return "";
}

status select_columns(const std::vector<std::string> &header, const std::string &list, const std::string &input_name,
                      std::vector<int> *selected) {
    // The <= lets a trailing comma yield one last, empty item; the list is split at every comma,
    // so a name holding one can only be chosen by position.
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string item = list.substr(start, comma - start);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        int index = find_column(header, item);
        char *end = nullptr;
        const long position = std::strtol(item.c_str(), &end, 10);
        // A position counts only when no name matched and the whole item is a number: 2x and 0 are
        // refused.
        if (index < 0 && !item.empty() && *end == 0 && position >= 1 && position <= static_cast<long>(header.size()))
            index = static_cast<int>(position - 1);
        if (index < 0)
            return status::bad_input("--columns: no column '" + item + "'; the columns of " + input_name +
                                     " are: " + column_list(header) + " (or 1 to " + std::to_string(header.size()) + ")" +
                                     did_you_mean(header, item));
        selected->push_back(index);
        start = comma + 1;
    }
    return {};
}

}  // namespace cli
