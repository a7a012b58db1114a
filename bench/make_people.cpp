// Writes a CSV of people (id, first, last, city, age) with a fixed seed:
// make_people ROWS > file.csv
#include <cstdio>
#include <cstdlib>
#include <random>

// Prints a header and then rows numbered from 1, drawing names, city and age from one generator,
// so only the id is unique. Without an argument it writes a million rows; zero, a negative count
// or a non-number leaves just the header.
int main(int argc, char **argv) {
    const long rows = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    const char *first[] = {"Ada", "Bruno", "Carmen", "Dmitri", "Elena", "Farid", "Greta", "Hugo",
                           "Ines", "Jonas", "Kira", "Luca", "Mira", "Nils", "Olga", "Pavel"};
    const char *last[] = {"Smith", "Smyth", "Schmidt", "Robert", "Rupert", "Lee", "Lloyd",
                          "Ashcraft", "Pfister", "Gauss", "Ghosh", "Moreau", "Okafor", "Novak",
                          "Ferreira", "Kowalski", "Nakamura", "Brennan"};
    const char *cities[] = {"San Jose", "San Diego", "Santa Fe", "Los Angeles", "Portland",
                            "Boston", "Denver", "Austin", "Chicago", "Seattle"};
    std::mt19937 random(1);
    std::printf("id,first,last,city,age\n");
    for (long i = 1; i <= rows; i++)
        std::printf("%ld,%s,%s,%s,%u\n", i, first[random() % 16], last[random() % 18],
                    cities[random() % 10], 18 + static_cast<unsigned>(random() % 73));
    return 0;
}
