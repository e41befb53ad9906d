CREATE TABLE IF NOT EXISTS scale_general (
    name TEXT NOT NULL UNIQUE,
    type INTEGER DEFAULT 15,
    description TEXT DEFAULT '',
    measurement_system INTEGER DEFAULT 0,
    increment_size REAL DEFAULT 10.0,
    certification_date DATE,
    certification_id TEXT,
    certified_by TEXT,
    inspection_date DATE,
    inspection_id TEXT,
    inspected_by TEXT
);
