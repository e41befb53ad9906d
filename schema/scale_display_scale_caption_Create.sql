CREATE TABLE IF NOT EXISTS scale_display_scale_caption (
    name TEXT NOT NULL,
    pos_factor_x REAL DEFAULT 0.5,
    pos_factor_y REAL DEFAULT 0.5,
    font_color INTEGER DEFAULT 0,
    font_name TEXT DEFAULT '',
    font_size INTEGER DEFAULT 10,
    font_style INTEGER DEFAULT 0,
    rotation_angle REAL DEFAULT 0.0,
    use_own_font INTEGER DEFAULT 0,
    visible INTEGER DEFAULT 1
);
