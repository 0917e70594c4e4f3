// EnumVariantMeta on enums of every shape, checked at run time.
#![allow(dead_code, non_camel_case_types)]

use kest_derive::EnumVariantMeta;

#[derive(EnumVariantMeta)]
enum Shape {
    Circle { radius: f32 },
    Square(f32),
    Point,
}

// Indices are positions, not discriminant values.
#[derive(EnumVariantMeta)]
#[repr(u8)]
enum Code {
    High = 200,
    Low = 1,
    Next,
}

#[derive(EnumVariantMeta)]
enum Keywords {
    r#type,
    r#match(u8),
    Ünïcödé,
}

#[derive(EnumVariantMeta)]
enum Either<'a, L: Clone, R = ()>
where
    R: Default,
{
    Left(&'a L),
    Right { value: R },
}

// No variants: the derive must still compile.
#[derive(EnumVariantMeta)]
enum Never {}

mod private {
    use kest_derive::EnumVariantMeta;

    #[derive(EnumVariantMeta)]
    enum Hidden {
        One,
        Two,
    }

    pub fn check() {
        assert_eq!(Hidden::Two.enum_variant_index(), 1);
        assert_eq!(Hidden::One.enum_variant_name(), "One");
    }
}

mod public {
    #[derive(kest_derive::EnumVariantMeta)]
    enum Scoped {
        Only,
    }
    // The methods are `pub` whatever the enum's visibility.
    pub fn name() -> &'static str {
        Scoped::Only.enum_variant_name()
    }
}

fn main() {
    let shapes = [Shape::Circle { radius: 1.0 }, Shape::Square(2.0), Shape::Point];
    let seen: Vec<(usize, &str)> =
        shapes.iter().map(|s| (s.enum_variant_index(), s.enum_variant_name())).collect();
    assert_eq!(seen, [(0, "Circle"), (1, "Square"), (2, "Point")]);

    assert_eq!(Code::High.enum_variant_index(), 0);
    assert_eq!(Code::Low.enum_variant_index(), 1);
    assert_eq!(Code::Next.enum_variant_index(), 2);
    assert_eq!(Code::Next as u8, 2);

    assert_eq!(Keywords::r#type.enum_variant_name(), "r#type");
    assert_eq!(Keywords::r#match(0).enum_variant_name(), "r#match");
    assert_eq!(Keywords::Ünïcödé.enum_variant_name(), "Ünïcödé");
    assert_eq!(Keywords::Ünïcödé.enum_variant_index(), 2);

    let x = 5;
    let left: Either<'_, i32> = Either::Left(&x);
    let right: Either<'_, i32, u8> = Either::Right { value: 3 };
    assert_eq!((left.enum_variant_index(), left.enum_variant_name()), (0, "Left"));
    assert_eq!((right.enum_variant_index(), right.enum_variant_name()), (1, "Right"));

    let _: fn(&Never) -> usize = Never::enum_variant_index;
    let _: fn(&Never) -> &'static str = Never::enum_variant_name;

    private::check();
    assert_eq!(public::name(), "Only");
    println!("enum_variant_meta: ok");
}
