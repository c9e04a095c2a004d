#include "HealthKit/LinuxHealthParsers.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>


namespace HealthKit::LinuxHealthParsers {

namespace {

using nlohmann::json;

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

template <typename Int>
std::optional<Int> number(std::string_view s) {
    Int value{};
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec != std::errc{} || result.ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> jsonInteger(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

std::string jsonText(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::vector<BlockDisk> lsblkDisks(std::string_view text) {
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return {};
    const auto devices = root.find("blockdevices");
    if (devices == root.end() || !devices->is_array()) return {};
    std::vector<BlockDisk> disks;
    for (const json& device : *devices) {
        if (!device.is_object() || jsonText(device, "type") != "disk") continue;
        const std::string name = jsonText(device, "name");
        if (name.empty()) continue;
        if (name.starts_with("loop") || name.starts_with("zram") || name.starts_with("ram")) continue;
        disks.push_back({name, std::string(trim(jsonText(device, "model")))});
    }
    return disks;
}

bool smartctlReported(std::int32_t exitCode) {
    return exitCode >= 0 && (exitCode & 0x3) == 0;
}

std::optional<DiskHealth> smartctlDisk(std::string_view text, const std::string& device, const std::string& model) {
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    DiskHealth disk;
    disk.device = device;
    disk.name = jsonText(root, "model_name");
    if (disk.name.empty()) disk.name = model;

    const auto support = root.find("smart_support");
    const bool unsupported = support != root.end() && support->is_object() &&
                             support->contains("available") && (*support)["available"] == false;
    const auto status = root.find("smart_status");
    if (status != root.end() && status->is_object() && status->contains("passed") &&
        (*status)["passed"].is_boolean()) {
        disk.smartStatus = (*status)["passed"].get<bool>() ? "Verified" : "Failing";
    } else if (unsupported) {
        disk.smartStatus = "Not Supported";
    }

    const auto nvme = root.find("nvme_smart_health_information_log");
    if (nvme != root.end() && nvme->is_object() && !nvme->empty()) {
        disk.hasAttributes = true;
        disk.wearPercent = jsonInteger(*nvme, "percentage_used");
        disk.sparePercent = jsonInteger(*nvme, "available_spare");
        disk.mediaErrors = jsonInteger(*nvme, "media_errors");
    }
    const auto ata = root.find("ata_smart_attributes");
    if (ata != root.end() && ata->is_object()) {
        const auto table = ata->find("table");
        if (table != ata->end() && table->is_array() && !table->empty()) disk.hasAttributes = true;
    }
    const auto temperature = root.find("temperature");
    if (temperature != root.end() && temperature->is_object()) {
        if (const auto current = jsonInteger(*temperature, "current"); current && *current > -273)
            disk.temperatureCelsius = static_cast<double>(*current);
    }
    return disk;
}

namespace {

// The IP families a chain or rule can see, as bits.
constexpr unsigned ipv4 = 1;
constexpr unsigned ipv6 = 2;
constexpr unsigned bothFamilies = ipv4 | ipv6;

// One rule of a chain, as far as input filtering goes: what it does for which families.
struct NftRule {
    unsigned families = 0;       ///< the families its matches leave it
    bool drops = false;          ///< drops or rejects traffic a new inbound connection can be
    bool acceptsAll = false;     ///< accepts every packet of its families: nothing after it is reached
    std::vector<std::string> jumps;  ///< chains it jumps or goes to
    bool goesAll = false;        ///< an unconditional goto: nothing after it in this chain is reached
};

// One chain of an `nft list ruleset` text, its rules in order.
struct NftChain {
    std::string table;  ///< "<family> <name>": jumps stay inside their table
    std::string name;
    bool hooksInput = false;
    bool hooksPrerouting = false;
    bool policyDrops = false;
    std::vector<NftRule> rules;
    bool deviceMissing = false;  ///< a device chain on devices of which none exists, or on the loopback alone
};

unsigned tableFamilies(std::string_view table) {
    if (table.starts_with("ip ")) return ipv4;
    if (table.starts_with("ip6 ")) return ipv6;
    return bothFamilies;  // inet, netdev
}

// One "iifname"/"iif" match of a rule (or a chain's "device"/"devices"): the names it
// names, quoted or bare, alone or in a set, and whether it is negated ("!=") or keyed by
// the interface in a map (whose entries' names are not read).
struct InterfaceMatch {
    std::vector<std::string> names;
    bool negated = false;
    bool mapped = false;
};

std::vector<InterfaceMatch> interfaceMatches(std::string_view text, std::string_view keyword) {
    std::vector<InterfaceMatch> matches;
    std::size_t at = 0;
    while ((at = text.find(keyword, at)) != std::string_view::npos) {
        const bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t';
        at += keyword.size();
        if (!starts || at >= text.size() || (text[at] != ' ' && text[at] != '\t' && text[at] != '='))
            continue;
        std::size_t i = text.find_first_not_of(" \t=", at);
        if (i == std::string_view::npos) break;
        InterfaceMatch match;
        if (text.substr(i, 2) == "!=") {
            match.negated = true;
            i = text.find_first_not_of(" \t", i + 2);
            if (i == std::string_view::npos) break;
        }
        if (text.substr(i, 5) == "vmap " || text.substr(i, 4) == "map ") {
            match.mapped = true;
            matches.push_back(std::move(match));
            at = i;
            continue;
        }
        const bool set = text[i] == '{';
        const std::size_t end =
            set ? text.find('}', i) : text.find_first_of(" \t;", text[i] == '"' ? text.find('"', i + 1) : i);
        std::string_view value =
            text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        std::string word;
        for (char c : value) {
            if (c == '"' || c == '{' || c == '}') continue;
            if (c == ',' || c == ' ' || c == '\t') {
                if (!word.empty()) match.names.push_back(std::move(word));
                word.clear();
                continue;
            }
            word += c;
        }
        if (!word.empty()) match.names.push_back(std::move(word));
        matches.push_back(std::move(match));
        at = end == std::string_view::npos ? text.size() : end;
    }
    return matches;
}

// The interface names a rule's "iifname"/"iif" (or a chain's "device"/"devices") match
// names; empty when it names none, and absent when the match is negated ("!="), which
// some interface always passes, or keyed in a map.
std::optional<std::vector<std::string>> namedInterfaces(std::string_view text, std::string_view keyword) {
    std::vector<std::string> names;
    for (InterfaceMatch& match : interfaceMatches(text, keyword)) {
        if (match.negated || match.mapped) return std::nullopt;
        for (std::string& name : match.names) names.push_back(std::move(name));
    }
    return names;
}

// Whether an interface name as a rule writes it ("eth0", or "eth*" for every interface
// the prefix starts) names the interface `present`.
bool namesInterface(std::string_view name, std::string_view present) {
    if (name.ends_with('*')) return present.starts_with(name.substr(0, name.size() - 1));
    return present == name;
}

// Whether an interface match in `text` can match at all: every interface it names is
// missing only when none of them exists.
bool interfacesCanMatch(std::string_view text, std::string_view keyword,
                        const std::optional<std::vector<std::string>>& interfaces) {
    if (!interfaces) return true;
    const auto names = namedInterfaces(text, keyword);
    if (!names || names->empty()) return true;
    return std::any_of(names->begin(), names->end(), [&](const std::string& name) {
        return std::any_of(interfaces->begin(), interfaces->end(),
                           [&](const std::string& present) { return namesInterface(name, present); });
    });
}

// The names a rule's interface matches ("iifname", "iif") name when every packet from
// outside the machine passes them all: a negated match that leaves out nothing but the
// loopback and interfaces this machine lacks, or a match that names every interface it
// has besides the loopback. Absent when some outside packet fails one of them (or the
// machine's interfaces are not known and a match is not the loopback's negation). A rule
// without an interface match passes: the list is empty.
std::optional<std::vector<std::string>> outsideInterfaceNames(std::string_view rule,
                                                              const std::optional<std::vector<std::string>>& interfaces) {
    std::vector<std::string> all;
    for (const std::string_view keyword : {std::string_view("iifname"), std::string_view("iif")}) {
        for (const InterfaceMatch& match : interfaceMatches(rule, keyword)) {
            if (match.mapped) return std::nullopt;
            const auto outside = [&](const std::string& present) { return present != "lo"; };
            bool every = false;
            if (match.negated) {
                every = std::all_of(match.names.begin(), match.names.end(), [&](const std::string& name) {
                    if (name == "lo") return true;
                    return interfaces && std::none_of(interfaces->begin(), interfaces->end(), [&](const std::string& p) {
                               return outside(p) && namesInterface(name, p);
                           });
                });
            } else if (interfaces) {
                every = !match.names.empty() &&
                        std::all_of(interfaces->begin(), interfaces->end(), [&](const std::string& present) {
                            return !outside(present) ||
                                   std::any_of(match.names.begin(), match.names.end(),
                                               [&](const std::string& name) { return namesInterface(name, present); });
                        });
            }
            if (!every) return std::nullopt;
            all.insert(all.end(), match.names.begin(), match.names.end());
        }
    }
    return all;
}

// Whether an interface match in `text` names the loopback interface and nothing else:
// what it meets never came from outside the machine.
bool onlyLoopback(std::string_view text, std::string_view keyword) {
    const auto names = namedInterfaces(text, keyword);
    return names && !names->empty() &&
           std::all_of(names->begin(), names->end(), [](const std::string& name) { return name == "lo"; });
}

// The families a rule's matches leave it: "ip …" and "icmp" are IPv4's, "ip6 …" and
// "icmpv6" IPv6's, "nfproto ipv4|ipv6" either; read up to its verdict only, so that
// "reject with icmp type …" does not count as a match.
unsigned ruleFamilies(const std::vector<std::string>& words) {
    unsigned families = bothFamilies;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "drop" || w == "reject" || w == "accept" || w == "jump" || w == "goto" || w == "vmap") break;
        if (w == "ip" || w == "icmp") families &= ipv4;
        if (w == "ip6" || w == "icmpv6") families &= ipv6;
        if (w == "nfproto" && i + 1 < words.size())
            families &= words[i + 1] == "ipv4" ? ipv4 : words[i + 1] == "ipv6" ? ipv6 : bothFamilies;
    }
    return families;
}

// The words of a rule line with quoted strings (comments, interface names) removed and
// the punctuation of sets and maps ("{", "}", ",", ":", ";") taken for blanks, so that a
// verdict map's "drop" is a word and a comment's is not.
std::vector<std::string> nftWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == ' ' || c == '\t' || c == '{' || c == '}' || c == ',' || c == ':' || c == ';') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
            continue;
        }
        word += c;
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

int braceBalance(std::string_view line) {
    int balance = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '{') ++balance;
        if (c == '}') --balance;
    }
    return balance;
}

// What a packet of one family meets walking a chain's rules in order: a drop or reject
// that can take it, an accept of everything before any such rule (the rest of the chain,
// its policy included, is never reached), or the chain's end.
enum class Walk { drops, accepted, endsWithout };

Walk walkChain(const NftChain& chain, unsigned family, const std::vector<NftChain>& chains,
               std::vector<const NftChain*>& seen) {
    if (std::find(seen.begin(), seen.end(), &chain) != seen.end()) return Walk::endsWithout;
    seen.push_back(&chain);
    Walk result = Walk::endsWithout;
    for (const NftRule& rule : chain.rules) {
        if ((rule.families & family) == 0) continue;
        if (rule.drops) {
            result = Walk::drops;
            break;
        }
        bool ends = rule.acceptsAll;
        for (const std::string& target : rule.jumps) {
            for (const NftChain& other : chains) {
                if (other.table != chain.table || other.name != target) continue;
                const Walk inner = walkChain(other, family, chains, seen);
                if (inner == Walk::drops) {
                    seen.pop_back();
                    return Walk::drops;
                }
                // An accept in a chain jumped to is the verdict of the whole hook's chain.
                if (inner == Walk::accepted && rule.acceptsAll) ends = true;
            }
        }
        if (ends) {
            result = Walk::accepted;
            break;
        }
        if (rule.goesAll) break;
    }
    seen.pop_back();
    return result;
}

// Whether a word is (a piece of) an address, prefix or range as the rule words split it:
// IPv6 addresses come apart at their colons ("::/0" leaves "/0", "fd00::/8" leaves "fd00"
// "/8", "::-ffff:…" leaves "-ffff" "ffff" …).
bool isAddressPiece(const std::string& w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == '/' ||
               c == '-';
    });
}

// Whether an IPv4 address is a.b.c.d with every part `part` (0 or 255).
bool ipv4AllParts(std::string_view address, int part) {
    int parts = 0;
    std::size_t at = 0;
    while (at <= address.size()) {
        const std::size_t dot = std::min(address.find('.', at), address.size());
        const std::string_view piece = address.substr(at, dot - at);
        int value = 0;
        const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || error != std::errc() || end != piece.data() + piece.size() || value != part) return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

// Whether an IPv6 address is all zeros ("::", "0::0") or, for `ones`, all ones (eight
// groups of "ffff": such an address has no zero group to shorten).
bool ipv6AllBits(std::string_view address, bool ones) {
    if (address.find(':') == std::string_view::npos) return false;
    if (!ones) {
        return std::all_of(address.begin(), address.end(), [](char c) { return c == '0' || c == ':'; });
    }
    int groups = 0;
    std::size_t at = 0;
    while (at <= address.size()) {
        const std::size_t colon = std::min(address.find(':', at), address.size());
        const std::string_view group = address.substr(at, colon - at);
        if (group.size() != 4 || !std::all_of(group.begin(), group.end(), [](char c) { return c == 'f' || c == 'F'; }))
            return false;
        ++groups;
        at = colon + 1;
    }
    return groups == 8;
}

// Whether one address element of a match covers every address of its family: a prefix of
// length 0 (0.0.0.0/0, ::/0) or the range from the lowest to the highest address.
bool wholeFamily(std::string_view element) {
    const std::size_t slash = element.find('/');
    if (slash != std::string_view::npos) return element.substr(slash + 1) == "0";
    const std::size_t dash = element.find('-');
    if (dash == std::string_view::npos) return false;
    const std::string_view low = element.substr(0, dash), high = element.substr(dash + 1);
    return (ipv4AllParts(low, 0) && ipv4AllParts(high, 255)) || (ipv6AllBits(low, false) && ipv6AllBits(high, true));
}

// What a rule's address matches ("ip saddr …", "ip6 daddr != { … }") leave of the packets
// of their family: all of them when every match covers the whole family, none when one
// match is a whole family negated (no address is outside it), some otherwise. A set
// covers the whole family when one of its elements does (nft merges the elements of an
// interval set, so a set whose pieces only add up to everything lists as one such
// element); a named set ("@allowed") is some.
enum class AddressReach { every, none, some };

AddressReach addressReach(std::string_view rule) {
    std::vector<std::string_view> tokens;
    for (std::size_t at = 0; at < rule.size();) {
        at = rule.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) break;
        std::size_t end = rule[at] == '{' ? rule.find('}', at) : rule.find_first_of(" \t", at);
        end = end == std::string_view::npos ? rule.size() : end + (rule[at] == '{' ? 1 : 0);
        tokens.push_back(rule.substr(at, end - at));
        at = end;
    }
    AddressReach reach = AddressReach::every;
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        if ((tokens[i] != "ip" && tokens[i] != "ip6") || (tokens[i + 1] != "saddr" && tokens[i + 1] != "daddr"))
            continue;
        std::size_t j = i + 2;
        bool negated = false;
        if (tokens[j] == "!=" || tokens[j] == "==") {
            negated = tokens[j] == "!=";
            ++j;
        }
        if (j >= tokens.size()) return AddressReach::some;
        std::string_view operand = tokens[j];
        bool whole = false;
        if (operand.starts_with('{')) {
            operand.remove_prefix(1);
            if (operand.ends_with('}')) operand.remove_suffix(1);
            for (std::size_t at = 0; at <= operand.size();) {
                const std::size_t comma = std::min(operand.find(',', at), operand.size());
                if (wholeFamily(trim(operand.substr(at, comma - at)))) whole = true;
                at = comma + 1;
            }
        } else {
            whole = wholeFamily(operand);
        }
        if (whole && negated) return AddressReach::none;
        if (!whole || negated) reach = AddressReach::some;
        i = j;
    }
    return reach;
}

// Whether a rule's words (verdict included) take every packet of its families that can
// open a connection from outside: nothing but counters, logs, keys set, a family match,
// a state match that takes new connections, a local destination type, address matches every packet passes
// (`addressesWhole`: the rule's address matches all cover their whole family) and
// interface matches every outside packet passes (`outsideInterfaces`: the names they
// name, absent when one does not) before the verdict.
bool matchesEverything(const std::vector<std::string>& words, bool addressesWhole,
                       const std::optional<std::vector<std::string>>& outsideInterfaces) {
    static const std::array<std::string_view, 20> statements{
        "counter", "packets", "bytes",  "log",    "prefix", "level", "flags", "all",   "group", "snaplen",
        "emerg",   "alert",   "crit",   "err",    "warn",   "notice", "info", "debug", "comment", "meta"};
    static const std::array<std::string_view, 5> states{"new", "established", "related", "untracked", "invalid"};
    const auto isState = [&](const std::string& w) { return std::find(states.begin(), states.end(), w) != states.end(); };
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "accept" || w == "drop" || w == "reject" || w == "jump" || w == "goto") return true;
        // Setting a key ("meta mark set 0x1", "ct mark set …", "meta nftrace set 1") is a
        // statement, not a match: every packet goes on past it.
        if (i + 2 < words.size() && words[i + 1] == "set" && w != "ct" && w != "meta") {
            i += 2;
            continue;
        }
        if (w == "ct" && i + 3 < words.size() && words[i + 2] == "set") {
            i += 3;
            continue;
        }
        // A new inbound connection is in the state "new": a state match that takes it, or a
        // state verdict map whose "new" entry accepts, lets every one of them through.
        if (w == "ct" && i + 2 < words.size() && words[i + 1] == "state") {
            std::size_t j = i + 2;
            if (words[j] == "vmap") {
                for (++j; j + 1 < words.size() && (isState(words[j]) || words[j] == "accept" || words[j] == "drop");
                     j += 2)
                    if (words[j] == "new") return words[j + 1] == "accept";
                return false;
            }
            const bool negated = words[j] == "!=";
            if (negated || words[j] == "==") ++j;
            bool takesNew = false;
            for (; j < words.size() && isState(words[j]); ++j)
                if (words[j] == "new") takesNew = true;
            if (takesNew == negated) return false;
            i = j - 1;
            continue;
        }
        // What reaches the input hook is addressed to this machine: "fib daddr type local"
        // is every connection opened to it.
        if (w == "fib" && i + 3 < words.size() && words[i + 1] == "daddr" && words[i + 2] == "type") {
            static const std::array<std::string_view, 7> types{"local",   "unicast", "broadcast", "multicast",
                                                               "anycast", "unspec",  "unreachable"};
            std::size_t j = i + 3;
            if (words[j] == "==") ++j;
            bool local = false;
            for (; j < words.size() && std::find(types.begin(), types.end(), words[j]) != types.end(); ++j)
                if (words[j] == "local") local = true;
            if (!local) return false;
            i = j - 1;
            continue;
        }
        // An interface match every packet from outside passes (read from the rule's text,
        // whose quoted names the words leave out).
        if (w == "iifname" || w == "iif") {
            if (!outsideInterfaces) return false;
            std::size_t j = i + 1;
            if (j < words.size() && (words[j] == "!=" || words[j] == "==")) ++j;
            while (j < words.size() &&
                   std::find(outsideInterfaces->begin(), outsideInterfaces->end(), words[j]) != outsideInterfaces->end())
                ++j;
            i = j - 1;
            continue;
        }
        if (w == "nfproto" && i + 1 < words.size()) {
            ++i;
            continue;
        }
        // An address match every packet of its family passes (addressReach reads it
        // from the rule's text, whose IPv6 addresses the words split).
        if ((w == "ip" || w == "ip6") && i + 2 < words.size() && (words[i + 1] == "saddr" || words[i + 1] == "daddr")) {
            if (!addressesWhole) return false;
            std::size_t j = i + 2;
            if (words[j] == "==") ++j;
            while (j < words.size() && isAddressPiece(words[j])) ++j;
            i = j - 1;
            continue;
        }
        const bool number = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!number && std::find(statements.begin(), statements.end(), w) == statements.end()) return false;
    }
    return false;
}

// Whether a drop or reject in the rule can take a new inbound connection: "ct state
// invalid drop" (or a verdict map's "invalid : drop") only meets packets no ordinary
// connection sends.
bool dropsOrdinaryTraffic(const std::vector<std::string>& words) {
    static const std::array<std::string_view, 4> notNew{"invalid", "established", "related", "untracked"};
    const auto isNotNew = [&](const std::string& w) {
        return std::find(notNew.begin(), notNew.end(), w) != notNew.end();
    };
    bool stateOnlyNotNew = false;
    for (std::size_t i = 0; i + 2 < words.size(); ++i) {
        if (words[i] != "ct" || words[i + 1] != "state") continue;
        std::size_t j = i + 2;
        bool any = false;
        while (j < words.size() && isNotNew(words[j])) {
            any = true;
            ++j;
        }
        if (any && j < words.size() && (words[j] == "drop" || words[j] == "reject")) stateOnlyNotNew = true;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] != "drop" && words[i] != "reject") continue;
        if (stateOnlyNotNew) continue;
        // A verdict map's entry "<key> : drop", the key a state no new connection is in.
        if (i > 0 && isNotNew(words[i - 1])) continue;
        return true;
    }
    return false;
}

}  // namespace

bool nftFiltersInput(std::string_view ruleset, const std::optional<std::vector<std::string>>& interfaces) {
    std::vector<NftChain> chains;
    std::string table;      // the table being read; empty outside one
    NftChain* chain = nullptr;  // the chain being read
    int skipDepth = 0;      // inside a set, map, flowtable or other object of a table
    std::vector<std::string> dormantTables;  // tables switched off ("flags dormant")
    std::string pending;    // a rule that spans lines (an open set or map)
    int pendingDepth = 0;
    auto addRule = [&](std::string_view rule) {
        // A rule for an interface that does not exist matches nothing.
        if (!interfacesCanMatch(rule, "iifname", interfaces) || !interfacesCanMatch(rule, "iif", interfaces))
            return;
        // An address match no address passes ("ip saddr != 0.0.0.0/0") matches nothing.
        const AddressReach reach = addressReach(rule);
        if (reach == AddressReach::none) return;
        const auto words = nftWords(rule);
        NftRule parsed;
        parsed.families = ruleFamilies(words) & tableFamilies(chain->table);
        // A drop of what arrives on the loopback only filters nothing that comes from outside.
        parsed.drops = dropsOrdinaryTraffic(words) && !onlyLoopback(rule, "iifname") && !onlyLoopback(rule, "iif");
        const bool everything =
            matchesEverything(words, reach == AddressReach::every, outsideInterfaceNames(rule, interfaces));
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (words[i] == "accept" && everything) parsed.acceptsAll = true;
            if ((words[i] == "jump" || words[i] == "goto") && i + 1 < words.size()) {
                parsed.jumps.push_back(words[i + 1]);
                if (everything) {
                    // Jumped to unconditionally: an accept there ends this chain too.
                    parsed.acceptsAll = true;
                    if (words[i] == "goto") parsed.goesAll = true;
                }
            }
        }
        chain->rules.push_back(std::move(parsed));
    };
    for (std::string_view line : lines(ruleset)) {
        const std::string_view t = trim(line);
        if (t.empty() || t.starts_with("#")) continue;
        const int balance = braceBalance(t);
        if (skipDepth > 0) {
            skipDepth += balance;
            continue;
        }
        if (chain && pendingDepth > 0) {
            pending += ' ';
            pending += t;
            pendingDepth += balance;
            if (pendingDepth <= 0) {
                addRule(pending);
                pending.clear();
                pendingDepth = 0;
            }
            continue;
        }
        if (table.empty()) {
            const auto f = fields(t);
            if (f.size() >= 4 && f[0] == "table" && t.ends_with("{")) table = std::string(f[1]) + " " + std::string(f[2]);
            continue;
        }
        if (!chain) {
            const auto f = fields(t);
            if (t == "}") {
                table.clear();
            } else if (f.size() >= 2 && f[0] == "flags") {
                // A dormant table is loaded but switched off: the kernel runs none of its chains.
                for (const std::string& flag : nftWords(t.substr(5)))
                    if (flag == "dormant") dormantTables.push_back(table);
            } else if (f.size() >= 3 && f[0] == "chain" && t.ends_with("{")) {
                chains.push_back(NftChain{table, std::string(f[1]), false, false, false, {}, false});
                chain = &chains.back();
            } else if (balance > 0) {
                skipDepth = balance;
            }
            continue;
        }
        if (t == "}") {
            chain = nullptr;
            continue;
        }
        if (t.starts_with("type ")) {
            // A device chain on missing devices, or on the loopback alone, sees nothing from outside.
            if (!interfacesCanMatch(t, "device", interfaces) || !interfacesCanMatch(t, "devices", interfaces) ||
                onlyLoopback(t, "device") || onlyLoopback(t, "devices"))
                chain->deviceMissing = true;
            const auto words = nftWords(t);
            for (std::size_t i = 0; i + 1 < words.size(); ++i) {
                // Ingress sees every packet a device receives, before the input hook does.
                if (words[i] == "hook" && (words[i + 1] == "input" || words[i + 1] == "ingress")) {
                    chain->hooksInput = true;
                }
                // Prerouting sees every packet the machine receives before routing sends it
                // to input or forward: a chain there that drops everything keeps the
                // machine closed however its input chain reads.
                if (words[i] == "hook" && words[i + 1] == "prerouting") chain->hooksPrerouting = true;
                if (words[i] == "policy" && words[i + 1] == "drop") chain->policyDrops = true;
            }
            continue;
        }
        if (t.starts_with("policy ")) {
            if (t.starts_with("policy drop")) chain->policyDrops = true;
            continue;
        }
        if (balance > 0) {
            pending = std::string(t);
            pendingDepth = balance;
            continue;
        }
        addRule(t);
    }
    // IP traffic counts, whether a table of its families or a device's ingress (netdev)
    // filters it; arp and bridge tables filter something else (a bridge's prerouting sees
    // the frames it bridges, not what reaches this machine).
    // Both families must be filtered: a machine that drops IPv6 only is wide open on IPv4.
    unsigned filtered = 0;
    for (const NftChain& c : chains) {
        const bool ipTable = c.table.starts_with("ip ") || c.table.starts_with("ip6 ") || c.table.starts_with("inet ");
        const bool netdevTable = c.table.starts_with("netdev ");
        if (!((ipTable || netdevTable) && c.hooksInput) && !(ipTable && c.hooksPrerouting)) continue;
        if (c.deviceMissing) continue;
        if (std::find(dormantTables.begin(), dormantTables.end(), c.table) != dormantTables.end()) continue;
        for (const unsigned family : {ipv4, ipv6}) {
            if ((tableFamilies(c.table) & family) == 0) continue;
            std::vector<const NftChain*> seen;
            const Walk walk = walkChain(c, family, chains, seen);
            if (walk == Walk::drops || (walk == Walk::endsWithout && c.policyDrops)) filtered |= family;
        }
    }
    return filtered == bothFamilies;
}

std::optional<std::vector<std::string>> unitStates(std::string_view text, std::size_t unitCount) {
    static constexpr std::array<std::string_view, 9> known{"active",       "inactive",   "failed",
                                                           "activating",   "deactivating", "reloading",
                                                           "maintenance",  "refreshing", "unknown"};
    std::vector<std::string> states;
    for (std::string_view line : lines(text)) {
        const std::string_view word = trim(line);
        if (std::find(known.begin(), known.end(), word) == known.end()) return std::nullopt;
        states.emplace_back(word);
    }
    if (states.size() != unitCount) return std::nullopt;
    return states;
}

ThermalLevel zoneLevel(std::int64_t milliCelsius, const std::vector<TripPoint>& trips) {
    ThermalLevel level = ThermalLevel::nominal;
    for (const TripPoint& trip : trips) {
        if (trip.milliCelsius <= 0 || milliCelsius < trip.milliCelsius) continue;
        ThermalLevel reached = ThermalLevel::nominal;
        if (trip.type == "critical")
            reached = ThermalLevel::critical;
        else if (trip.type == "hot")
            reached = ThermalLevel::serious;
        else if (trip.type == "passive")
            reached = ThermalLevel::fair;
        level = std::max(level, reached);
    }
    return level;
}

}  // namespace HealthKit::LinuxHealthParsers
