/*
 * Finds the named entry and builds a throwaway propagator from it, whose constructor parses and
 * range-checks the elements, so a returned record has already passed both steps.
 */
#include "orbit/OrbitLookup.h"

#include "orbit/OrbitExceptions.h"
#include "orbit/Sgp4Propagator.h"

std::optional<TleRecord> lookUpOrbit(const std::string& tlePath, const std::string& name, std::ostream& console) {
    TleReader reader(tlePath);
    reader.parse(console);
    TleRecord record;
    if (!reader.findTle(name, record)) return std::nullopt;
    try {
        Sgp4Propagator check(record);
        return record;
    } catch (const TleException& e) {
        console << e.what() << std::endl;
    } catch (const SatelliteException& e) {
        console << e.what() << std::endl;
    }
    return std::nullopt;
}
