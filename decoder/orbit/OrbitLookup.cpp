#include "orbit/OrbitLookup.h"

#include <iostream>

#include "orbit/OrbitExceptions.h"
#include "orbit/Sgp4Propagator.h"

std::optional<TleRecord> lookUpOrbit(const std::string& tlePath, const std::string& name) {
    TleReader reader(tlePath);
    reader.parse();
    TleRecord record;
    if (!reader.findTle(name, record)) return std::nullopt;
    try {
        Sgp4Propagator check(record);
        return record;
    } catch (const TleException& e) {
        std::cout << e.what() << std::endl;
    } catch (const SatelliteException& e) {
        std::cout << e.what() << std::endl;
    }
    return std::nullopt;
}
