// make_catalogue: builds data/yalesta.txt, the star catalogue of the sky
// chart, from the Bright Star Catalogue, 5th revised edition (J2000), as
// shipped in Debian's xplanet package (file usr/share/xplanet/stars/BSC).
//
//   make_catalogue BSC-FILE OUT-FILE
//
// The BSC file holds one star a line: declination (degrees), right ascension
// (hours), V magnitude, then a quoted name and catalogue numbers; '#' lines
// and blank lines are skipped. The 2000 brightest stars (stable sort by
// magnitude, ties kept in file order) are written brightest first, one
// 14-character line each, CR LF ended:
//
//   HHMMSS  right ascension, rounded to the nearest second of time
//   sDDMM   declination, rounded to the nearest arcminute; degrees taken
//           downward (floor) and arcminutes counted northward from them,
//           so -0.5 deg is "-0130" and -16.7167 deg is "-1717"
//   MMM     magnitude in hundredths: "146" = 1.46, "-72" = -0.72
//
// Numbers are read as exact decimal fixed point, so rounding never depends
// on binary floating point; halves round away from zero.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kStarCount = 2000;

struct Star {
    long long dec;  // declination, 1e-4 degree, -900000..900000
    long long ra;   // right ascension, 1e-4 hour, 0..239999
    long long mag;  // V magnitude, 1e-2 mag
};

[[noreturn]] void fail(const std::string& message) {
    std::cerr << "make_catalogue: " << message << '\n';
    std::exit(1);
}

// Reads "[-+]digits[.digits]" with at most `decimals` digits after the point,
// as an integer in units of 10^-decimals.
bool parseFixed(const std::string& text, int decimals, long long& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long value = 0;
    int intDigits = 0, fracDigits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++intDigits) {
        if (intDigits >= 6) return false;
        value = value * 10 + (text[i] - '0');
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++fracDigits) {
            if (fracDigits >= decimals) return false;
            value = value * 10 + (text[i] - '0');
        }
    }
    if (i != text.size() || intDigits + fracDigits == 0) return false;
    for (; fracDigits < decimals; ++fracDigits) value *= 10;
    out = negative ? -value : value;
    return true;
}

// num / den rounded to the nearest integer, halves away from zero; den > 0.
long long roundDiv(long long num, long long den) {
    return num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
}

long long floorDiv(long long num, long long den) {
    return num >= 0 ? num / den : -((-num + den - 1) / den);
}

std::vector<Star> readBsc(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot open " + path);
    std::vector<Star> stars;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream fields(line);
        std::string dec, ra, mag, rest;
        Star s{};
        fields >> dec >> ra >> mag >> rest;
        if (!parseFixed(dec, 4, s.dec) || !parseFixed(ra, 4, s.ra) || !parseFixed(mag, 2, s.mag) ||
            rest.empty() || rest[0] != '"' || s.dec < -900000 || s.dec > 900000 || s.ra < 0 ||
            s.ra >= 240000) {
            fail(path + ":" + std::to_string(lineNo) + ": malformed star line: " + line);
        }
        stars.push_back(s);
    }
    if (in.bad()) fail("error reading " + path);
    return stars;
}

// value >= 0, zero-padded to `width` digits.
std::string digits(long long value, std::size_t width) {
    std::string text = std::to_string(value);
    return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
}

std::string formatStar(const Star& s) {
    long long seconds = roundDiv(s.ra * 3600, 10000) % 86400;  // 24 h wraps to 00
    long long arcmin = roundDiv(s.dec * 60, 10000);            // -5400..5400
    long long degrees = floorDiv(arcmin, 60);
    long long northward = arcmin - degrees * 60;               // 0..59
    // Magnitude -1.00 or brighter (Sirius, -1.46) has no room in three
    // characters; -99 keeps it in the brightest class.
    long long mag = std::max(s.mag, -99LL);
    if (mag > 999) fail("magnitude too faint for three characters: " + std::to_string(mag));

    return digits(seconds / 3600, 2) + digits(seconds / 60 % 60, 2) + digits(seconds % 60, 2) +
           (degrees < 0 ? "-" : "+") + digits(std::llabs(degrees), 2) + digits(northward, 2) +
           (mag < 0 ? "-" + digits(-mag, 2) : digits(mag, 3));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_catalogue BSC-FILE OUT-FILE\n";
        return 2;
    }
    std::vector<Star> stars = readBsc(argv[1]);
    if (stars.size() < kStarCount) {
        fail(std::string(argv[1]) + ": only " + std::to_string(stars.size()) + " stars, need " +
             std::to_string(kStarCount));
    }
    std::stable_sort(stars.begin(), stars.end(),
                     [](const Star& a, const Star& b) { return a.mag < b.mag; });

    std::string text;  // formatted in full first: a failure leaves no partial file
    for (std::size_t i = 0; i < kStarCount; ++i) text += formatStar(stars[i]) + "\r\n";
    std::ofstream out(argv[2], std::ios::binary);
    if (!out) fail(std::string("cannot create ") + argv[2]);
    out << text;
    out.close();
    if (!out) fail(std::string("error writing ") + argv[2]);
    return 0;
}
