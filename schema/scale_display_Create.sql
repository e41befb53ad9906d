CREATE TABLE IF NOT EXISTS scale_display (
    name TEXT NOT NULL,
    caption_format TEXT DEFAULT '000000',
    background_color INTEGER DEFAULT 0,
    pixel_color_on INTEGER DEFAULT 65280,
    pixel_color_off INTEGER DEFAULT 13056,
    pixel_color_error INTEGER DEFAULT 255,
    pixel_color_motion INTEGER DEFAULT 16777215,
    height INTEGER DEFAULT 38,
    width INTEGER DEFAULT 150,
    scale_type INTEGER DEFAULT 1,
    style_name TEXT DEFAULT 'Classic',
    display_mode INTEGER DEFAULT 1,
    background_visible INTEGER DEFAULT 1,
    rotation_angle INTEGER DEFAULT 2
);
