CREATE TABLE IF NOT EXISTS scale_display_scale_layout (
    name TEXT NOT NULL,
    pos_factor_x REAL DEFAULT 0.5,
    pos_factor_y REAL DEFAULT 0.5,
    pos_type INTEGER DEFAULT 0,
    pos_x INTEGER DEFAULT 0,
    pos_y INTEGER DEFAULT 0,
    height INTEGER DEFAULT 0,
    height_factor REAL DEFAULT 1.0,
    stretch INTEGER DEFAULT 0,
    width INTEGER DEFAULT 1,
    width_factor REAL DEFAULT 1.0
);
