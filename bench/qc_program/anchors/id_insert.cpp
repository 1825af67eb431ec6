// Anchor of the pedigree step's benchmark: the animal, sire and dam IDs of
// every line of a pedigree file found or inserted in a std::unordered_map,
// each new ID numbered in order of first appearance, as the ID table does.
// usage: id_insert PEDIGREE_FILE
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_map>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::ifstream in(argv[1]);
    std::unordered_map<std::string, int> ids;
    std::string line, animal, sire, dam;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        words >> animal >> sire >> dam;
        for (const std::string* id : {&animal, &sire, &dam})
            if (*id != "0") ids.try_emplace(*id, static_cast<int>(ids.size()) + 1);
    }
    std::cout << ids.size() << " IDs\n";
    return 0;
}
