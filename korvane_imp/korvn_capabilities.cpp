// Capability queries: every member now lives in korvn_capabilities_table.cpp
// (table-driven and special queries) and korvn_prop_controller_mode.cpp.
